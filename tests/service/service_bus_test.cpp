/*
 * Drives the service process over a D-Bus bus as its clients do, with a scripted module in place
 * of a real one. A test queues placements, makes a call, and then reads the outcome from signals,
 * because enrolment and verification go on after the call has been answered. Signals are read in
 * the order sent, so one that is left unread would be taken for the next result. Module events,
 * the log and the store's file show what the service did behind its answers, and waiting for a log
 * line or an event fixes the order where the service acts with a delay.
 */
#include <gio/gio.h>
#include <gmock/gmock.h>
#include <signal.h>

#include <thread>

#include "service_fixture.h"

namespace bustest {
namespace {

using testing::ElementsAre;

// The published interface, as clients rely on it: methods with their arguments (name,
// type, direction) and signals with their types.
struct Member {
    std::string name;
    // Methods give "name type direction" for each argument, with the inputs before the outputs.
    // Signals give types alone, so a renamed signal argument goes unnoticed here.
    std::vector<std::string> args;
};
// Listed in the order in which the service publishes them: the comparison goes by position, so
// moving a method fails the test as well as changing one.
const std::vector<Member> kMethods = {
    {"getDeviceName", {"dev_name s out"}},
    {"getDeviceCount", {"dev_count i out"}},
    {"setStorageType", {"type i in"}},
    {"openDevice", {"dev_num i in"}},
    {"releaseDevice", {"dev_num i in"}},
    {"resetDevice", {"dev_num i in"}},
    {"enroll", {"userId s in", "fingerName s in"}},
    {"stopEnroll", {}},
    {"verify", {"userId s in", "tryCount i in"}},
    {"verifyStop", {}},
    {"deleteFingerByName", {"userId s in", "fingerNames s in"}},
    {"deleteAllFeatureByUserId", {"userId s in"}},
    {"listfingers", {"userId s in", "fingerNames as out"}},
    {"renamefingerName", {"userId s in", "fingerName s in", "newName s in"}},
    {"exportAllDataFromDevice", {"path s in"}},
    {"exportDataStop", {}},
    {"importAllDataToDevice", {"path s in"}},
    {"importDataStop", {}},
};
const std::vector<Member> kSignals = {
    {"enrollStatusChanged", {"s", "i", "s"}},
    {"verifyStatusChanged", {"s", "i", "s"}},
    {"DataExportStatus", {"s", "i", "s"}},
    {"DataImportStatus", {"s", "i", "s"}},
    {"restStatus", {"s", "i", "s"}},
    {"HelloSignal", {"s"}},
    {"return_three", {"u"}},
    {"IncomingMessage", {"s", "s", "u"}},
};

// Gives these tests a suite name of their own and CappedService a base.
class ServiceBus : public ServiceFixture {};

// Asks the running service for its description, turns the XML into GLib's tables and flattens
// these into Member lists that can be compared with the ones above.
TEST_F(ServiceBus, PublishesEveryMethodAndSignal) {
    Peer root(bus);
    const Answer answer = root.Introspect();
    ASSERT_TRUE(answer.ok) << answer.message;
    // The answer holds the reply in GVariant text form, so it is parsed back to reach the XML
    // inside. A text that is not of type (s) gives null.
    GVariant *reply = g_variant_parse(G_VARIANT_TYPE("(s)"), answer.value.c_str(), nullptr, nullptr, nullptr);
    ASSERT_NE(reply, nullptr);
    const char *xml = nullptr;
    // With & the string is borrowed: xml points into reply, so reply may be released only after
    // the XML has been parsed.
    g_variant_get(reply, "(&s)", &xml);
    GDBusNodeInfo *node = g_dbus_node_info_new_for_xml(xml, nullptr);
    g_variant_unref(reply);
    ASSERT_NE(node, nullptr);
    // The lookup adds no reference. The interface belongs to node, which therefore has to stay
    // until the names have been copied into the two lists.
    GDBusInterfaceInfo *interface = g_dbus_node_info_lookup_interface(node, "org.quorin.nelvar.fpservice");
    ASSERT_NE(interface, nullptr);

    std::vector<Member> methods, signals;
    // GLib ends these arrays with a null pointer.
    for (GDBusMethodInfo **method = interface->methods; *method; ++method) {
        Member member{(*method)->name, {}};
        // The array pointer itself may be null for a method without arguments, so it is tested
        // before its first entry.
        for (GDBusArgInfo **arg = (*method)->in_args; arg && *arg; ++arg)
            member.args.push_back(std::string((*arg)->name) + " " + (*arg)->signature + " in");
        for (GDBusArgInfo **arg = (*method)->out_args; arg && *arg; ++arg)
            member.args.push_back(std::string((*arg)->name) + " " + (*arg)->signature + " out");
        methods.push_back(member);
    }
    for (GDBusSignalInfo **signal = interface->signals; *signal; ++signal) {
        Member member{(*signal)->name, {}};
        for (GDBusArgInfo **arg = (*signal)->args; arg && *arg; ++arg) member.args.push_back((*arg)->signature);
        signals.push_back(member);
    }
    // From here on interface is invalid as well; methods and signals hold copies and can still be
    // used.
    g_dbus_node_info_unref(node);

    // Comparing the sizes first keeps the index within both lists.
    auto same = [](const std::vector<Member> &got, const std::vector<Member> &want) {
        if (got.size() != want.size()) return false;
        for (std::size_t i = 0; i < got.size(); ++i)
            if (got[i].name != want[i].name || got[i].args != want[i].args) return false;
        return true;
    };
    // Text for the failure message, for example "getDeviceCount(dev_count i out,) ", so that a
    // mismatch shows what was published.
    auto show = [](const std::vector<Member> &members) {
        std::string text;
        for (const Member &member : members) {
            text += member.name + "(";
            for (const std::string &arg : member.args) text += arg + ",";
            text += ") ";
        }
        return text;
    };
    EXPECT_TRUE(same(methods, kMethods)) << show(methods);
    EXPECT_TRUE(same(signals, kSignals)) << show(signals);
}

TEST_F(ServiceBus, AnswersOfTheMethodsThatNeedNoModule) {
    // The fake module reads the number of modules from this file; the (2,) in the table comes from
    // here.
    SetModuleFile("modules", "2");
    // The rows leave out the error message and check just the name of the error. releaseDevice
    // succeeds with nothing open. The last row passes an argument to a method that takes none and
    // is refused.
    const MethodCase cases[] = {
        {"getDeviceName", "", "('QV-K500',)", nullptr},
        {"getDeviceCount", "", "(2,)", nullptr},
        {"setStorageType", "(3,)", "()", nullptr},
        {"releaseDevice", "(0,)", "()", nullptr},
        {"resetDevice", "(0,)", nullptr, "org.freedesktop.DBus.Error.Failed"},
        {"exportAllDataFromDevice", "('/tmp/x',)", nullptr, "org.freedesktop.DBus.Error.Failed"},
        {"importAllDataToDevice", "('/tmp/x',)", nullptr, "org.freedesktop.DBus.Error.Failed"},
        {"exportDataStop", "", "()", nullptr},
        {"importDataStop", "", "()", nullptr},
        {"stopEnroll", "", "()", nullptr},
        {"verifyStop", "", "()", nullptr},
        {"listfingers", "('nobody',)", "([],)", nullptr},
        {"deleteFingerByName", "('nobody', 'thumb')", "()", nullptr},
        {"deleteAllFeatureByUserId", "('nobody',)", "()", nullptr},
        {"renamefingerName", "('nobody', 'a', 'b')", "()", nullptr},
        {"getDeviceName", "('extra',)", nullptr, "org.freedesktop.DBus.Error.InvalidArgs"},
    };
    Peer root(bus);
    ExpectAnswers(root, cases);
    EXPECT_TRUE(Events().empty()) << "no method above touches the module";
    EXPECT_TRUE(root.TakeSignals().empty());
}

TEST_F(ServiceBus, ArgumentsOutOfBoundsAreRefusedBeforeAnythingIsLoggedOrStored) {
    constexpr const char *kInvalidArgs = "org.freedesktop.DBus.Error.InvalidArgs";
    // One byte more than the 255 allowed, so the limit itself is tested.
    const std::string tooLong(256, 'M');
    // The backslash and n become a real line break when the argument text is parsed. MARK is the
    // word searched for in the log afterwards.
    const std::string forged = R"(MARK\n2024-05-03 09:15:02.047|debug|logger|forged)";
    // The arguments are std::string because several rows are put together at run time. Each row
    // breaks one bound, and the message has to name the argument and the bound.
    const struct {
        const char *method;
        std::string arguments;
        const char *message;
    } cases[] = {
        {"enroll", "('', 'thumb')", "invalid argument userId: it is empty"},
        {"enroll", "('alice', '')", "invalid argument fingerName: it is empty"},
        {"enroll", "('" + tooLong + "', 'thumb')", "invalid argument userId: it is longer than 255 bytes"},
        {"enroll", "('alice', '" + tooLong + "')", "invalid argument fingerName: it is longer than 255 bytes"},
        {"enroll", "('alice', '" + forged + "')",
         "invalid argument fingerName: it holds a control character or is not UTF-8"},
        {"verify", "('" + forged + "', 3)", "invalid argument userId: it holds a control character or is not UTF-8"},
        {"verify", "('alice', 0)", "invalid argument tryCount: it is not between 1 and 10"},
        {"verify", "('alice', 2147483647)", "invalid argument tryCount: it is not between 1 and 10"},
        {"listfingers", "('" + tooLong + "',)", "invalid argument userId: it is longer than 255 bytes"},
        {"deleteFingerByName", "('alice', '')", "invalid argument fingerNames: it is empty"},
        {"deleteAllFeatureByUserId", "('MARK\\u001b[2J',)",
         "invalid argument userId: it holds a control character or is not UTF-8"},
        {"renamefingerName", "('alice', 'thumb', '')", "invalid argument newName: it is empty"},
        {"exportAllDataFromDevice", "('MARK\\r',)",
         "invalid argument path: it holds a control character or is not UTF-8"},
        {"importAllDataToDevice", "('',)", "invalid argument path: it is empty"},
    };
    Peer root(bus);
    for (const auto &c : cases) {
        const Answer answer = root.Call(c.method, c.arguments);
        EXPECT_FALSE(answer.ok) << c.method << c.arguments;
        EXPECT_EQ(answer.errorName, kInvalidArgs) << c.method << c.arguments;
        EXPECT_EQ(answer.message, c.message) << c.method << c.arguments;
    }
    EXPECT_TRUE(root.TakeSignals().empty());
    EXPECT_TRUE(Events().empty()) << "no refused call touches the module";
    // The store's file does not exist yet, so none of the refused calls, the deletions and the
    // listing included, got as far as the store.
    EXPECT_FALSE(std::filesystem::exists(work / "templates.db"));
    const std::string log = ServiceLog();
    // MARK stands in the forged names and in other refused values, so finding it would mean that
    // the service logged a value it had refused.
    EXPECT_EQ(log.find("MARK"), std::string::npos) << log;
    // The refusal itself is logged, with the method, the caller's uid and the bound that was
    // broken, but without the value.
    EXPECT_THAT(log, testing::HasSubstr("|enroll refused, caller uid 0: invalid argument userId: it is empty\n"));
    EXPECT_EQ(root.Call("getDeviceName").value, "('QV-K500',)");
}

class CappedService : public ServiceBus {
protected:
    // Lowers the limit to two fingers, so that a third enrolment is enough to reach it.
    CappedService() { serviceOptions = {"--max-fingers", "2"}; }
};

TEST_F(CappedService, AUserHasAtMostTheFingersAllowed) {
    Peer root(bus);
    ASSERT_EQ(EnrollGood(root, "alice", "thumb", 1), (Status{"alice", 0, ""}));
    ASSERT_EQ(EnrollGood(root, "alice", "index", 2), (Status{"alice", 0, ""}));
    // ring would be alice's third finger. The call fails at once, before a procedure starts, which
    // is why no signal may follow.
    const Answer refused = root.Call("enroll", "('alice', 'ring')");
    EXPECT_EQ(refused.errorName, "org.freedesktop.DBus.Error.LimitsExceeded");
    EXPECT_EQ(refused.message,
              "too many fingers: the user has the most fingers allowed; delete one or enrol again under a name it has");
    EXPECT_TRUE(root.TakeSignals().empty());

    // The name exists already, so the count stays at two.
    EXPECT_EQ(EnrollGood(root, "alice", "thumb", 3), (Status{"alice", 0, ""}));  // replacing is allowed
    // The limit counts each user alone. The print is the one just enrolled for alice, which does
    // not keep bob from enrolling it.
    EXPECT_EQ(EnrollGood(root, "bob", "ring", 3), (Status{"bob", 0, ""}));
    // index stands before thumb although thumb was enrolled first, and the refused ring is
    // missing.
    EXPECT_EQ(root.Call("listfingers", "('alice',)").value, "(['index', 'thumb'],)");
}

TEST_F(ServiceBus, ALostBusEndsTheServiceWithAFailureStatus) {
    Peer root(bus);
    // An answered call proves that the service is connected and has its name. Without it the bus
    // could die while the service is still starting, which is another case.
    ASSERT_EQ(root.Call("getDeviceName").value, "('QV-K500',)");
    bus.Kill();
    EXPECT_EQ(service->Wait(), 1) << "a service manager restarts only a service that failed";
    EXPECT_THAT(ServiceLog(), testing::HasSubstr("the bus connection closed"));
}

TEST_F(ServiceBus, TheStoreIsPrivateToTheService) {
    Peer root(bus);
    ASSERT_EQ(EnrollGood(root, "alice", "thumb", 1), (Status{"alice", 0, ""}));
    // Compares the complete permission bits with 0600, so any right for the group or others fails
    // the test. The enrolment above made sure that the file exists.
    EXPECT_EQ(std::filesystem::status(work / "templates.db").permissions(),
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

TEST_F(ServiceBus, AFailedOpenIsTheCallersErrorAndNoProcedureStarts) {
    // The fake module returns this number from its open, and it comes back to the caller as ret=1.
    SetModuleFile("open-result", "1");
    Peer root(bus);
    for (const auto &[method, arguments] :
         {std::pair{"openDevice", "(0,)"}, std::pair{"enroll", "('a', 'thumb')"}, std::pair{"verify", "('a', 3)"}}) {
        const Answer answer = root.Call(method, arguments);
        EXPECT_FALSE(answer.ok);
        EXPECT_EQ(answer.errorName, "org.quorin.nelvar.fpservice.Error.Device") << method;
        EXPECT_EQ(answer.message, "[ fpservice Dbus ] fail to open device,ret=1") << method;
    }
    EXPECT_TRUE(root.TakeSignals().empty());

    // The same service now gets a successful open: a failed one leaves nothing behind that would
    // block the next.
    SetModuleFile("open-result", "0");
    EXPECT_TRUE(root.Call("openDevice", "(0,)").ok);
    EXPECT_TRUE(root.Call("openDevice", "(0,)").ok);  // already open: no second open
    // Three opens failed, one for each method above, and the fourth succeeded. The second
    // openDevice after it adds no event.
    EXPECT_THAT(Events(), ElementsAre("open", "open", "open", "open"));
}

TEST_F(ServiceBus, EnrolsReplacesAndListsOverTheBus) {
    Peer root(bus);
    // Three placements of finger 1, the first number of each entry; the differing second numbers
    // do not keep them from being joined into one finger.
    Place({"1 60", "1 70", "1 55"});
    ASSERT_TRUE(root.Call("enroll", "('alice', 'thumb')").ok);
    EXPECT_EQ(StatusOf(root.NextSignal("enrollStatusChanged")), (Status{"alice", 2, kStage30}));
    EXPECT_EQ(StatusOf(root.NextSignal("enrollStatusChanged")), (Status{"alice", 2, kStage60}));
    EXPECT_EQ(StatusOf(root.NextSignal("enrollStatusChanged")), (Status{"alice", 0, ""}));
    EXPECT_EQ(root.Call("listfingers", "('alice',)").value, "(['thumb'],)");

    EXPECT_EQ(EnrollGood(root, "alice", "index", 2), (Status{"alice", 0, ""}));
    // Another print under a name that exists: the listing below still has two entries.
    EXPECT_EQ(EnrollGood(root, "alice", "thumb", 3), (Status{"alice", 0, ""}));
    EXPECT_EQ(root.Call("listfingers", "('alice',)").value, "(['index', 'thumb'],)");

    // The rename is answered with success but changes nothing: once index is deleted, the list
    // holds thumb and not little.
    EXPECT_TRUE(root.Call("renamefingerName", "('alice', 'thumb', 'little')").ok);
    EXPECT_TRUE(root.Call("deleteFingerByName", "('alice', 'index')").ok);
    EXPECT_EQ(root.Call("listfingers", "('alice',)").value, "(['thumb'],)");
    EXPECT_TRUE(root.Call("deleteAllFeatureByUserId", "('alice',)").ok);
    EXPECT_EQ(root.Call("listfingers", "('alice',)").value, "([],)");
}

TEST_F(ServiceBus, EnrolmentFailuresStoreNothing) {
    Peer root(bus);
    Place({"1 60", "2 60"});  // the second placement is another finger
    ASSERT_TRUE(root.Call("enroll", "('alice', 'thumb')").ok);
    // The first placement was accepted and reported, so the empty listing at the end also shows
    // that a partial enrolment leaves no record.
    EXPECT_EQ(StatusOf(root.NextSignal("enrollStatusChanged")), (Status{"alice", 2, kStage30}));
    EXPECT_EQ(StatusOf(root.NextSignal("enrollStatusChanged")), (Status{"alice", 1, ""}));

    Place({"timeout"});
    ASSERT_TRUE(root.Call("enroll", "('alice', 'thumb')").ok);
    // With a timeout at the first placement the failure is the first signal; no progress comes
    // before it.
    EXPECT_EQ(StatusOf(root.NextSignal("enrollStatusChanged")), (Status{"alice", 1, ""}));
    EXPECT_EQ(root.Call("listfingers", "('alice',)").value, "([],)");
}

TEST_F(ServiceBus, ABusyServiceRefusesASecondProcedureAndTheStarterStopsIt) {
    Peer root(bus);
    Place({"1 60"});  // then the module waits for the second placement
    ASSERT_TRUE(root.Call("enroll", "('alice', 'thumb')").ok);
    // Once this signal has arrived the first placement is used up, so the calls below meet a
    // procedure that is waiting.
    EXPECT_EQ(StatusOf(root.NextSignal("enrollStatusChanged")), (Status{"alice", 2, kStage30}));

    for (const auto &[method, arguments] :
         {std::pair{"enroll", "('alice', 'index')"}, std::pair{"verify", "('alice', 3)"}}) {
        // The refusals do not disturb the running enrolment: the next signal read is the one that
        // the stop causes.
        const Answer busy = root.Call(method, arguments);
        EXPECT_FALSE(busy.ok);
        EXPECT_EQ(busy.message, "device is busy!");
        EXPECT_EQ(busy.errorName, "org.quorin.nelvar.fpservice.Error.Device");
    }
    EXPECT_TRUE(root.Call("stopEnroll").ok);
    EXPECT_EQ(StatusOf(root.NextSignal("enrollStatusChanged")), (Status{"alice", 1, ""}));
    EXPECT_EQ(root.Call("listfingers", "('alice',)").value, "([],)");
    EXPECT_EQ(Events().back(), "mode 5");  // the failure prompt

    // The worker has ended: the service takes the next procedure.
    EXPECT_EQ(EnrollGood(root, "alice", "thumb", 1), (Status{"alice", 0, ""}));
}

TEST_F(ServiceBus, VerifiesAgainstAllTheUsersFingers) {
    Peer root(bus);
    ASSERT_EQ(EnrollGood(root, "alice", "thumb", 1), (Status{"alice", 0, ""}));
    ASSERT_EQ(EnrollGood(root, "alice", "index", 2), (Status{"alice", 0, ""}));

    // Finger 2 is the one enrolled second, as index, so a search that ended at thumb would fail
    // here.
    Place({"2 50"});
    ASSERT_TRUE(root.Call("verify", "('alice', 3)").ok);
    EXPECT_EQ(StatusOf(root.NextSignal("verifyStatusChanged")), (Status{"alice", 0, ""}));

    // One entry for each of the three attempts. The last decides the report: two timeouts and then
    // a lift give code 3.
    Place({"timeout", "timeout", "lift"});
    ASSERT_TRUE(root.Call("verify", "('alice', 3)").ok);
    EXPECT_EQ(StatusOf(root.NextSignal("verifyStatusChanged")), (Status{"alice", 3, kTooShort}));

    // Finger 5 belongs to nobody enrolled here. With a single attempt the mismatch is reported at
    // once as code 1.
    Place({"5 50"});
    ASSERT_TRUE(root.Call("verify", "('alice', 1)").ok);
    EXPECT_EQ(StatusOf(root.NextSignal("verifyStatusChanged")), (Status{"alice", 1, ""}));

    ASSERT_TRUE(root.Call("verify", "('bob', 3)").ok);
    EXPECT_EQ(StatusOf(root.NextSignal("verifyStatusChanged")), (Status{"bob", 2, kNoTemplates}));

    ASSERT_TRUE(root.Call("verify", "('alice', 3)").ok);  // no finger comes
    EXPECT_TRUE(root.Call("verifyStop").ok);
    // A stopped verification also ends with code 1, the same as a mismatch.
    EXPECT_EQ(StatusOf(root.NextSignal("verifyStatusChanged")), (Status{"alice", 1, ""}));
}

TEST_F(ServiceBus, ReleaseClosesAfterADelayUnlessOpenedAgain) {
    Peer root(bus);
    ASSERT_TRUE(root.Call("openDevice", "(0,)").ok);
    ASSERT_TRUE(root.Call("releaseDevice", "(0,)").ok);
    ASSERT_TRUE(root.Call("openDevice", "(0,)").ok);  // before the close: the session stays
    // The close is decided after a delay, so the events prove something only once the log says
    // that it was dropped. Read earlier, they would lack a close in any case.
    ASSERT_TRUE(AwaitLog("device close dropped: the module was opened again")) << ServiceLog();
    // The openDevice during the pending close reached the module again, which gives the second
    // event, but no close lies between the two.
    EXPECT_THAT(Events(), ElementsAre("open", "open"));

    ASSERT_TRUE(root.Call("releaseDevice", "(0,)").ok);
    // Opening again before this event would cancel the close, as in the first half of the test.
    ASSERT_TRUE(AwaitEvent("close"));
    ASSERT_TRUE(root.Call("openDevice", "(0,)").ok);
    EXPECT_THAT(Events(), ElementsAre("open", "open", "close", "open"));
}

TEST_F(ServiceBus, AReleaseDuringAProcedureClosesOnlyAfterIt) {
    Peer root(bus);
    Place({"1 60"});
    ASSERT_TRUE(root.Call("enroll", "('alice', 'thumb')").ok);
    ASSERT_EQ(StatusOf(root.NextSignal("enrollStatusChanged")).code, 2);
    ASSERT_TRUE(root.Call("releaseDevice", "(0,)").ok);
    // The line appears when the delay has run out while the enrolment is still waiting. From then
    // on a missing close means that it was held back and not that it is still to come.
    ASSERT_TRUE(AwaitLog("device close waits for the running procedure")) << ServiceLog();
    const std::vector<std::string> during = Events();
    EXPECT_EQ(std::count(during.begin(), during.end(), "close"), 0);

    // Two placements complete the three: one progress signal, then the end with code 0. The
    // enrolment thus kept its session in spite of the release.
    Place({"1 60", "1 60"});
    EXPECT_EQ(StatusOf(root.NextSignal("enrollStatusChanged")).code, 2);
    EXPECT_EQ(StatusOf(root.NextSignal("enrollStatusChanged")), (Status{"alice", 0, ""}));
    // The release was put off and not forgotten: the close follows without another call.
    ASSERT_TRUE(AwaitEvent("close"));
    EXPECT_EQ(Events().back(), "close");
}

TEST_F(ServiceBus, AModuleThatStopsAnsweringFailsTheProcedureAndServiceGoesOn) {
    Peer root(bus);
    // The first placement succeeds and the module fails at the second, in the middle of the
    // procedure.
    Place({"1 60", "gone"});
    ASSERT_TRUE(root.Call("enroll", "('alice', 'thumb')").ok);
    EXPECT_EQ(StatusOf(root.NextSignal("enrollStatusChanged")).code, 2);
    EXPECT_EQ(StatusOf(root.NextSignal("enrollStatusChanged")), (Status{"alice", 1, ""}));
    EXPECT_EQ(root.Call("getDeviceName").value, "('QV-K500',)");
    // The next enrolment works with the same service process, so the failed session does not stand
    // in its way.
    EXPECT_EQ(EnrollGood(root, "alice", "thumb", 1), (Status{"alice", 0, ""}));
}

TEST_F(ServiceBus, ASecondInstanceWaitsForTheName) {
    std::unique_ptr<Process> second = Start(BuildDir() / "tests/service/fpservice-fake", false);
    Peer root(bus);
    // The bus lists the connection that owns the name together with those waiting for it.
    const Answer owners = root.CallBus("ListQueuedOwners", "('org.quorin.nelvar.service',)");
    ASSERT_TRUE(owners.ok) << owners.message;
    // Unique connection names begin with a colon, as in ':1.0', so two colons mean one owner and
    // one in the queue.
    EXPECT_EQ(std::count(owners.value.begin(), owners.value.end(), ':'), 2) << owners.value;

    // The waiting instance has to go first. If the owner died before it, the bus would hand the
    // name on and the last call would be answered.
    second.reset();
    service->Signal(SIGKILL);
    // Waits until the process has ended, so that the call below cannot reach a service that is
    // still going down.
    service->Wait();
    EXPECT_FALSE(root.Call("getDeviceName").ok);  // nobody serves the name any more
}

// A plain TEST without the fixture, because the fixture would provide the bus that has to be
// missing here.
TEST(ServiceStart, WithoutABusItExitsWithStatusOne) {
    testsupport::TempDir work;
    // The bus address names a socket in the new temporary directory that nobody has created, so
    // the connection fails at once. Errors go to a file, which keeps them apart from the output
    // compared below.
    Process service({.argv = {(BuildDir() / "tests/service/fpservice-fake").string()},
                     .environment = {{"DBUS_SYSTEM_BUS_ADDRESS", "unix:path=" + (work / "none").string()},
                                     {"FPSERVICE_FAKE_MODULE", work.path().string()},
                                     {"QV_LOG_MODE", "7"}},
                     .workingDirectory = work.path(),
                     .errorFile = work / "err"});
    // Reads up to the end of the output before the exit status is collected.
    const std::string output = service.ReadAll();
    EXPECT_EQ(service.Wait(), 1);
    // The value 7 comes from QV_LOG_MODE above, and the whole output must be these two lines, so
    // the error text may not appear in it.
    EXPECT_EQ(output, "log_mode:7\nlog_mode:7\n");
    std::ifstream err(work / "err");
    std::string text((std::istreambuf_iterator<char>(err)), {});
    EXPECT_THAT(text, testing::HasSubstr("Failed to open connection to bus: "));
}

}  // namespace
}  // namespace bustest
