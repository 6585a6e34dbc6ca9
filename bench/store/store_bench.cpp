// Listing and loading one user's templates, as listfingers and a verification do: from
// the shared store on the tests' private PostgreSQL server (FP_TEST_POSTGRES, see
// scripts/test-postgres) and, beside it, from the machine's SQLite file. The store
// holds kUsers users of kFingers fingers each.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "pgscratch/scratch_schema.h"
#include "postgres_store.h"
#include "sqlite_store.h"

namespace {

// Times listing a user's finger names and loading that user's templates through the TemplateStore
// interface, against two backends. A benchmark takes its backend as a provider function in the
// template argument. The provider builds and fills its store on first use, keeps it in function
// statics for the benchmarks that follow, and returns null with a reason when it cannot, which
// skips the benchmark. Fill writes the same contents to both.
constexpr int kUsers = 200;
constexpr int kFingers = 10;
// Has to be a user that Fill writes, so its number must stay below kUsers.
const std::string kUser = "user-100";

// User and finger numbers go into bytes 1 and 2, so records differ as long as both fit a byte:
// user 199, finger 9 gives 0x43, 199, 9, then zeros.
fpservice::FeatureRecord RecordOf(int user, int finger) {
    fpservice::FeatureRecord record{};
    record[0] = 0x43;
    record[1] = static_cast<std::uint8_t>(user);
    record[2] = static_cast<std::uint8_t>(finger);
    return record;
}

// Makes up to 200 x 10 = 2000 single saves and stops at the first refusal, leaving the earlier
// records behind; both callers then withhold the store.
bool Fill(const fpservice::TemplateStore &store) {
    for (int user = 0; user < kUsers; ++user)
        for (int finger = 0; finger < kFingers; ++finger)
            if (store.SavePerson("user-" + std::to_string(user), "finger-" + std::to_string(finger),
                                 RecordOf(user, finger)) != fpservice::kStoreOk)
                return false;
    return true;
}

// The shared store in a schema of its own on the test server, filled once.
const fpservice::TemplateStore *SharedStore(std::string &problem) {
    // Declared ahead of store, so that the store is destroyed first, while its schema object still
    // exists.
    static std::unique_ptr<pgscratch::ScratchSchema> schema;
    static std::unique_ptr<fpservice::PostgresTemplateStore> store;
    static std::string failure;
    // Entered only until there is a store or a failure; a remembered failure is reported again
    // without another attempt.
    if (!store && failure.empty()) {
        const std::optional<std::string> server = pgscratch::TestServer();
        if (!server) {
            failure = pgscratch::kNoServer;
        } else {
            schema = std::make_unique<pgscratch::ScratchSchema>(*server);
            store = std::make_unique<fpservice::PostgresTemplateStore>(schema->ConnectionString());
            if (!Fill(*store)) failure = "the shared store did not take the benchmark's fingers";
        }
    }
    problem = failure;
    return failure.empty() ? store.get() : nullptr;
}

// The machine's store in a temporary folder, filled once and removed at the end.
const fpservice::TemplateStore *MachineStore(std::string &problem) {
    struct Folder {
        Folder() {
            std::string pattern = (std::filesystem::temp_directory_path() / "fpstore-bench-XXXXXX").string();
            if (mkdtemp(pattern.data()) != nullptr) path = pattern;
        }
        ~Folder() {
            std::error_code ignored;
            if (!path.empty()) std::filesystem::remove_all(path, ignored);
        }
        std::filesystem::path path;
    };
    static const Folder folder;
    // Constructed after folder and so destroyed before it: the store is gone when the folder is
    // removed.
    static const fpservice::DBHelper store(folder.path / "templates.db");
    static const bool filled = !folder.path.empty() && Fill(store);
    problem = filled ? "" : "the machine's store did not take the benchmark's fingers";
    return filled ? &store : nullptr;
}

template <const fpservice::TemplateStore *(*Store)(std::string &)>
void ListFingers(benchmark::State &state) {
    std::string problem;
    const fpservice::TemplateStore *store = Store(problem);
    if (store == nullptr) return state.SkipWithError(problem.c_str());
    for (auto _ : state) benchmark::DoNotOptimize(store->getFingerNames(kUser));
}

template <const fpservice::TemplateStore *(*Store)(std::string &)>
void LoadTemplates(benchmark::State &state) {
    std::string problem;
    const fpservice::TemplateStore *store = Store(problem);
    if (store == nullptr) return state.SkipWithError(problem.c_str());
    for (auto _ : state) {
        const auto records = store->GetFingerTemplates(kUser);
        // A short read would pass for a fast one, so the count is checked on every pass, inside
        // the timed loop.
        if (!records || records->size() != kFingers) return state.SkipWithError("the user's fingers were not all read");
        benchmark::DoNotOptimize(records->data());
    }
}

BENCHMARK(ListFingers<SharedStore>)->Name("Shared/ListFingers")->Unit(benchmark::kMillisecond);
BENCHMARK(LoadTemplates<SharedStore>)->Name("Shared/LoadTemplates")->Unit(benchmark::kMillisecond);
BENCHMARK(ListFingers<MachineStore>)->Name("Machine/ListFingers")->Unit(benchmark::kMillisecond);
BENCHMARK(LoadTemplates<MachineStore>)->Name("Machine/LoadTemplates")->Unit(benchmark::kMillisecond);

}  // namespace
