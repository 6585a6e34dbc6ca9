// The desktop's fingerprint API of the real service on the virtual module, driven by
// Debian's unchanged clients: fprintd-enroll, -list, -verify and -delete, pam_fprintd
// through pamtester and pam_wrapper, with python-dbusmock's polkitd standing in for
// polkit where a test needs polkit's answer.
#include <gmock/gmock.h>

#include <csignal>
#include <fstream>
#include <thread>

#include "virtual_module_fixture.h"

namespace bustest {
namespace {

using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::Not;
using testing::Pair;

// Well above the timeout=10 given to pam_fprintd below, so that the module gives up by itself
// before the test stops reading.
constexpr auto kClientTimeout = 60s;
constexpr const char *kPolkitMockPython = "/usr/bin/python3";
constexpr const char *kPamFprintd = "/lib/x86_64-linux-gnu/security/pam_fprintd.so";
constexpr const char *kPamWrapper = "/usr/lib/x86_64-linux-gnu/libpam_wrapper.so";

// What a client printed on both of its outputs, and how it ended.
struct ClientRun {
    // An empty status equals no number: it fails a check for 0 but passes a check for anything
    // other than 0. Tests that expect a failure therefore look at the output too.
    std::optional<int> status;
    std::string output;
};

// Runs clients against the fixture's service. A test places the impressions first and then runs
// the client that consumes them, because RunClient returns only when the client has ended.
class DesktopApi : public VirtualModuleFixture {
protected:
    // Without this address the clients would talk to the machine's own system bus instead of the
    // test's private one.
    std::map<std::string, std::string> BusEnvironment() const { return {{"DBUS_SYSTEM_BUS_ADDRESS", bus.address()}}; }

    std::unique_ptr<Process> StartClient(const std::vector<std::string> &argv, bool unprivileged = false,
                                         std::map<std::string, std::string> environment = {}) {
        // merge keeps entries that are already there, so a variable given by the caller wins over
        // the one from BusEnvironment.
        environment.merge(BusEnvironment());
        // The counter gives each client an error file of its own, so a later client does not
        // overwrite the errors of one that is still running.
        const std::filesystem::path errors = work / ("client" + std::to_string(++clients_) + ".err");
        errorFiles_.push_back(errors);
        auto client = std::make_unique<Process>(Process::Options{
            .argv = argv, .environment = environment, .errorFile = errors, .unprivileged = unprivileged});
        client->CloseInput();
        return client;
    }

    // Works only for the client started last, since it takes the newest error file. Output is read
    // to its end before Wait, because a client blocked on a full pipe would not exit. The error
    // text follows the normal output, whatever the order in which they were written.
    ClientRun Finish(Process &client) {
        ClientRun run;
        run.output = client.ReadAll(kClientTimeout);
        run.status = client.Wait();
        run.output += ReadText(errorFiles_.back());
        return run;
    }

    ClientRun RunClient(const std::vector<std::string> &argv, bool unprivileged = false,
                        std::map<std::string, std::string> environment = {}) {
        // The temporary client lives until the end of this full expression, so the reference
        // passed to Finish stays valid.
        return Finish(*StartClient(argv, unprivileged, std::move(environment)));
    }

    // gdbus call on the Device as root, for the calls no Debian client makes alone.
    ClientRun CallDevice(const std::string &method, const std::vector<std::string> &arguments = {}) {
        // A method of another interface comes with its interface's name.
        const std::string qualified =
            method.find('.') == std::string::npos ? "net.reactivated.Fprint.Device." + method : method;
        // VerifyStop becomes net.reactivated.Fprint.Device.VerifyStop, while
        // org.freedesktop.DBus.Properties.Get stays as it is. Each call is a gdbus process with
        // its own bus connection, so a claim made in one call is not held by the caller of the
        // next.
        std::vector<std::string> argv{"gdbus",
                                      "call",
                                      "--system",
                                      "--dest",
                                      "net.reactivated.Fprint",
                                      "--object-path",
                                      "/net/reactivated/Fprint/Device/0",
                                      "--method",
                                      qualified};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        return RunClient(argv);
    }

    // The finger is fixed, which is why the tests expect a row named right-index-finger after it.
    // An empty user is passed on as an empty argument and stands for the caller.
    ClientRun EnrollWith(const std::string &user, const std::vector<Impression> &impressions,
                         bool unprivileged = false) {
        PlaceInTurn(impressions);
        return RunClient({"/usr/bin/fprintd-enroll", "-f", "right-index-finger", user}, unprivileged);
    }

    // Names no finger, so the choice is left to the client and the service.
    ClientRun VerifyWith(const std::string &user, const Impression &impression) {
        PlaceInTurn({impression});
        return RunClient({"/usr/bin/fprintd-verify", user});
    }

    // python-dbusmock's polkitd on the bus, granting the actions.
    void StartPolkit(const std::vector<std::string> &allowed) {
        polkit = std::make_unique<Process>(
            Process::Options{.argv = {kPolkitMockPython, "-m", "dbusmock", "--system", "--template", "polkitd"},
                             .environment = BusEnvironment(),
                             .errorFile = work / "polkit.err"});
        Peer peer(bus);
        const auto deadline = Clock::now() + kReplyTimeout;
        // A started process does not own its name yet, and SetAllowed would find nobody to answer
        // it. The loop asks the bus every 20 ms and fails with the mock's errors once
        // kReplyTimeout is over.
        while (!peer.CallBus("GetNameOwner", "('org.freedesktop.PolicyKit1',)").ok) {
            ASSERT_LT(Clock::now(), deadline) << "the polkitd mock did not start:\n" << ReadText(work / "polkit.err");
            std::this_thread::sleep_for(20ms);
        }
        std::string list;
        // Two actions a and b become 'a', 'b'. The @as in front of the brackets below gives the
        // type, without which an empty list could not be parsed.
        for (const std::string &action : allowed) list += (list.empty() ? "'" : ", '") + action + "'";
        const ClientRun set = RunClient({"gdbus", "call", "--system", "--dest", "org.freedesktop.PolicyKit1",
                                         "--object-path", "/org/freedesktop/PolicyKit1/Authority", "--method",
                                         "org.freedesktop.DBus.Mock.SetAllowed", "@as [" + list + "]"});
        ASSERT_EQ(set.status, 0) << set.output;
    }

    // A member, so that the mock outlives StartPolkit and keeps answering until the test ends or
    // another one takes its place.
    std::unique_ptr<Process> polkit;

private:
    int clients_ = 0;
    // In order of start; Finish reads the last entry.
    std::vector<std::filesystem::path> errorFiles_;
};

TEST_F(DesktopApi, DebianClientsEnrolListVerifyAndDelete) {
    // Three impressions are enrolled and the fourth is held back, so the match below is made with
    // an impression the service has not stored.
    const std::vector<Impression> finger = GoodImpressions(1, 4);
    const std::vector<Impression> other = GoodImpressions(2, 1);

    const ClientRun enrolled = EnrollWith("root", {finger[0], finger[1], finger[2]});
    EXPECT_EQ(enrolled.status, 0) << enrolled.output;
    EXPECT_THAT(enrolled.output, HasSubstr("Enroll result: enroll-stage-passed"));
    EXPECT_THAT(enrolled.output, HasSubstr("Enroll result: enroll-completed"));
    EXPECT_THAT(StoredRows("root"), ElementsAre(Pair("right-index-finger", 512)));

    const ClientRun listed = RunClient({"/usr/bin/fprintd-list", "root"});
    EXPECT_EQ(listed.status, 0) << listed.output;
    EXPECT_THAT(listed.output, HasSubstr("right-index-finger"));

    const ClientRun match = VerifyWith("root", finger[3]);
    EXPECT_EQ(match.status, 0) << match.output;
    EXPECT_THAT(match.output, HasSubstr("verify-match"));
    const ClientRun noMatch = VerifyWith("root", other[0]);
    EXPECT_NE(noMatch.status, 0) << noMatch.output;
    EXPECT_THAT(noMatch.output, HasSubstr("verify-no-match"));

    const ClientRun deleted = RunClient({"/usr/bin/fprintd-delete", "root"});
    EXPECT_EQ(deleted.status, 0) << deleted.output;
    EXPECT_THAT(StoredRows("root"), IsEmpty());
    // The client's text is checked here, not its exit status.
    EXPECT_THAT(RunClient({"/usr/bin/fprintd-list", "root"}).output, HasSubstr("no fingers enrolled"));
}

// Both the exit status of pamtester and its message must agree with the expectation, so neither a
// silent success nor a misleading message passes.
TEST_F(DesktopApi, PamAuthenticatesOnlyAnEnrolledFinger) {
    const std::vector<Impression> finger = GoodImpressions(1, 4);
    const std::vector<Impression> other = GoodImpressions(2, 1);
    ASSERT_EQ(EnrollWith("root", {finger[0], finger[1], finger[2]}).status, 0);
    // pam_wrapper reads the service file from here and keeps its copy of it here too.
    std::filesystem::create_directory(work / "pam.d");
    // max-tries=1 makes the single placed impression decide; with more tries the module would wait
    // for another placement after a mismatch. The temporary stream is closed at the end of the
    // statement, so the file is complete before pamtester reads it.
    std::ofstream(work / "pam.d" / "fp-login") << "auth required " << kPamFprintd << " max-tries=1 timeout=10\n";
    // The preloaded wrapper makes libpam look for fp-login in the test's directory, so nothing has
    // to be installed in the system's PAM configuration.
    const std::map<std::string, std::string> pam{{"LD_PRELOAD", kPamWrapper},
                                                 {"PAM_WRAPPER", "1"},
                                                 {"PAM_WRAPPER_SERVICE_DIR", (work / "pam.d").string()},
                                                 {"TMPDIR", work.path().string()}};
    struct Case {
        const char *user;
        // Points into the vectors above, which must outlive the cases.
        const Impression *placed;
        bool authenticated;
    };
    // The last case places a finger that matches root's enrolment. Accepting it for nobody would
    // mean that the users' fingers are mixed up.
    const Case cases[] = {
        {"root", &finger[3], true},
        {"root", &other[0], false},
        {"nobody", &finger[3], false},  // a user without fingers
    };
    for (const Case &c : cases) {
        PlaceInTurn({*c.placed});
        const ClientRun run = RunClient({"pamtester", "fp-login", c.user, "authenticate"}, false, pam);
        EXPECT_EQ(run.status == 0, c.authenticated) << c.user << "\n" << run.output;
        EXPECT_EQ(run.output.find("successfully authenticated") != std::string::npos, c.authenticated) << c.user << "\n"
                                                                                                       << run.output;
    }
}

TEST_F(DesktopApi, BothInterfacesShareOneStore) {
    const std::vector<Impression> thumb = GoodImpressions(1, 4);
    const std::vector<Impression> index = GoodImpressions(2, 3);
    Peer root(bus);
    // Through the service's own interface: a finger under one of the ten names, and one
    // under a name of its own that the desktop's API does not show.
    EXPECT_EQ(Enroll(root, "root", "left-thumb", {thumb[0], thumb[1], thumb[2]}).back().code, 0);
    // The same three impressions are enrolled a second time: a finger already stored under another
    // name is accepted.
    EXPECT_EQ(Enroll(root, "root", "thumb", {thumb[0], thumb[1], thumb[2]}).back().code, 0);
    const ClientRun listed = RunClient({"/usr/bin/fprintd-list", "root"});
    EXPECT_THAT(listed.output, HasSubstr("#0: left-thumb"));
    // The client numbers fingers from #0, so the absence of #1 shows that only one of the two
    // stored fingers is listed.
    EXPECT_THAT(listed.output, Not(HasSubstr("#1")));

    ASSERT_EQ(EnrollWith("root", {index[0], index[1], index[2]}).status, 0);
    // The own interface lists the names of both kinds, in the order of their enrolment.
    EXPECT_EQ(root.Call("listfingers", "('root',)").value, "(['left-thumb', 'thumb', 'right-index-finger'],)");

    // Any of the user's fingers under the ten names verifies.
    PlaceInTurn({thumb[3]});
    EXPECT_THAT(RunClient({"/usr/bin/fprintd-verify", "-f", "any", "root"}).output, HasSubstr("verify-match"));

    // Deleted through one interface and checked through the other, so a list kept separately by
    // the desktop's API would show up here.
    EXPECT_TRUE(root.Call("deleteFingerByName", "('root', 'left-thumb')").ok);
    EXPECT_THAT(RunClient({"/usr/bin/fprintd-list", "root"}).output, Not(HasSubstr("left-thumb")));
}

// The desktop's API compares an attempt with every impression of an enrolment, while the
// own interface, not set otherwise, keeps comparing with the finger's template alone.
TEST_F(DesktopApi, VerifiesAgainstEveryEnrolmentImpression) {
    Peer root(bus);
    // Only later placements are tried, since these are the ones that tell the two ways of
    // comparing apart.
    for (const int matched : {2, 3}) {
        SCOPED_TRACE("the attempt matches placement " + std::to_string(matched));
        const LaterPlacementMatch set = AttemptMatchingOnlyPlacement(matched);
        const ClientRun enrolled = EnrollWith("root", set.placements);
        ASSERT_EQ(enrolled.status, 0) << enrolled.output;

        const ClientRun verified = VerifyWith("root", set.attempt);
        EXPECT_EQ(verified.status, 0) << verified.output;
        EXPECT_THAT(verified.output, HasSubstr("verify-match"));
        // The attempt that has just matched through the desktop's API gets code 1 from the own
        // interface, so the two calls together pin the difference.
        EXPECT_EQ(Verify(root, "root", 1, {set.attempt}), (Status{"root", 1, ""}));
        // The next round enrols the same finger name and must start without this one. A leftover
        // enrolment could make its result meaningless, hence the ASSERT.
        ASSERT_EQ(RunClient({"/usr/bin/fprintd-delete", "root"}).status, 0);
    }
}

// The finger of the last placement still lies on the sensor when an enrolment ends, but
// the sensor is no longer watched: the desktop's API shows no finger, whichever front ran
// the procedure.
TEST_F(DesktopApi, NoFingerIsShownPresentOnceAProcedureEnds) {
    const std::vector<Impression> finger = GoodImpressions(1, 3);
    // The comparison is with the complete output, error text included, so a failed property call
    // cannot pass for false. The front is only named in the failure message.
    const auto expectNoFingerShown = [this](const char *front) {
        for (const char *property : {"finger-present", "finger-needed"})
            EXPECT_EQ(
                CallDevice("org.freedesktop.DBus.Properties.Get", {"net.reactivated.Fprint.Device", property}).output,
                "(<false>,)\n")
                << property << " after an enrolment through " << front;
    };
    // No lift follows the last placement, here or after the second enrolment, and the properties
    // are read right after each. The enrolments are asserted because one that failed would leave a
    // different situation to check.
    ASSERT_EQ(EnrollWith("root", finger).status, 0);
    expectNoFingerShown("the desktop's API");
    Peer root(bus);
    ASSERT_EQ(Enroll(root, "root", "left-thumb", finger).back().code, 0);
    expectNoFingerShown("the own interface");
}

TEST_F(DesktopApi, OneProcedureAtATimeAcrossBothInterfaces) {
    const std::vector<Impression> finger = GoodImpressions(1, 3);
    Peer root(bus);
    // This row also serves as the control further down: it must survive the broken enrolment
    // unchanged.
    ASSERT_EQ(Enroll(root, "root", "thumb", {finger[0], finger[1], finger[2]}).back().code, 0);

    // The service's own verification waits for a finger: the desktop's enrolment is busy.
    Control("lift");
    ASSERT_TRUE(root.Call("verify", "('root', 10)").ok);
    const ClientRun refused = RunClient({"/usr/bin/fprintd-enroll", "-f", "right-index-finger", "root"});
    EXPECT_NE(refused.status, 0);
    EXPECT_THAT(refused.output, HasSubstr("net.reactivated.Fprint.Error.AlreadyInUse"));
    ASSERT_TRUE(root.Call("verifyStop").ok);
    // Waiting for the final signal makes sure that the verification is over before the desktop's
    // enrolment starts; otherwise that one could be refused as busy too.
    EXPECT_EQ(NextStatus(root, "verifyStatusChanged", "root").code, 1);

    // The desktop's enrolment waits for a finger: the service's own enrolment is busy,
    // and the property says that a finger is needed.
    std::unique_ptr<Process> waiting = StartClient({"/usr/bin/fprintd-enroll", "-f", "right-index-finger", "root"});
    // The log line shows that the request has reached the service. The property is polled
    // separately, because it may change a little later.
    ASSERT_TRUE(AwaitLog("desktop API: EnrollStart"));
    const auto deadline = Clock::now() + kReplyTimeout;
    // Each round starts a gdbus process. The loop also ends at the deadline, so the check after it
    // tells success from a timeout.
    while (CallDevice("org.freedesktop.DBus.Properties.Get", {"net.reactivated.Fprint.Device", "finger-needed"})
                   .output.find("true") == std::string::npos &&
           Clock::now() < deadline)
        std::this_thread::sleep_for(20ms);
    EXPECT_LT(Clock::now(), deadline) << "finger-needed never became true";
    // The desktop's client is still waiting for its first placement, so this call meets a
    // procedure of the other interface.
    const Answer busy = root.Call("enroll", "('root', 'thumb')");
    EXPECT_EQ(busy.message, "device is busy!");

    // The client leaves mid-enrolment: the device is free for the next one, and nothing
    // of the broken enrolment is stored.
    PlaceInTurn({finger[0]});
    std::optional<std::string> line;
    // Only one placement is made, so the enrolment passes its first stage and stays unfinished.
    // ReadLine gives nothing when the output ends, which stops the loop if the client quits early.
    while ((line = waiting->ReadLine()) && line->find("enroll-stage-passed") == std::string::npos) {}
    ASSERT_TRUE(line.has_value()) << "the first placement never passed";
    // SIGKILL leaves the client no chance to stop the enrolment or release the device, so the
    // service has to notice by itself that the caller has gone.
    waiting->Signal(SIGKILL);
    ASSERT_TRUE(waiting->Wait().has_value());
    // The next enrolment needs a free device, and the rows are final only after the procedure has
    // ended, so both wait for this line.
    ASSERT_TRUE(AwaitLog("desktop API: the procedure ended"));
    EXPECT_THAT(StoredRows("root"), ElementsAre(Pair("thumb", 512)));
    const ClientRun next = EnrollWith("root", {finger[0], finger[1], finger[2]});
    EXPECT_EQ(next.status, 0) << next.output;
    EXPECT_THAT(StoredRows("root"), ElementsAre(Pair("thumb", 512), Pair("right-index-finger", 512)));
}

TEST_F(DesktopApi, PolkitRefusalsChangeNothing) {
    // The refusals need a client running as another user than root, which not every environment
    // allows.
    if (const auto why = CannotSwitchUsers()) GTEST_SKIP() << *why;
    const std::vector<Impression> finger = GoodImpressions(1, 3);
    // Enrolled before the mock starts, so that the refused calls have something of root's to list,
    // delete and verify.
    ASSERT_EQ(EnrollWith("root", {finger[0], finger[1], finger[2]}).status, 0);

    // Polkit grants verification only: enrolling oneself and anything for another user
    // is refused.
    StartPolkit({"net.reactivated.fprint.device.verify"});
    // The first command names no user and so acts for the caller itself; the other three name
    // root.
    const std::vector<std::vector<std::string>> refused = {
        {"/usr/bin/fprintd-enroll", "-f", "left-thumb"},
        {"/usr/bin/fprintd-list", "root"},
        {"/usr/bin/fprintd-delete", "root"},
        {"/usr/bin/fprintd-verify", "root"},
    };
    for (const std::vector<std::string> &argv : refused) {
        // With impressions ready, a call that was wrongly let through would run to its end and be
        // noticed, instead of waiting for a finger until the timeout.
        PlaceInTurn({finger[0], finger[1], finger[2]});
        const ClientRun run = RunClient(argv, true);
        EXPECT_NE(run.status, 0) << argv[0];
        EXPECT_THAT(run.output, HasSubstr("net.reactivated.Fprint.Error.PermissionDenied")) << argv[0];
    }
    EXPECT_THAT(StoredRows("nobody"), IsEmpty());
    EXPECT_THAT(StoredRows("root"), ElementsAre(Pair("right-index-finger", 512)));

    // With enrolment granted too, the user enrols its own finger.
    StartPolkit({"net.reactivated.fprint.device.verify", "net.reactivated.fprint.device.enroll"});
    // The empty user makes the unprivileged caller enrol for itself, so the new row belongs to
    // nobody and not to root.
    EXPECT_EQ(EnrollWith("", {finger[0], finger[1], finger[2]}, true).status, 0);
    EXPECT_THAT(StoredRows("nobody"), ElementsAre(Pair("right-index-finger", 512)));
}

TEST_F(DesktopApi, AnswersAndErrorsAsPublished) {
    struct Case {
        const char *method;
        std::vector<std::string> arguments;
        const char *expected;  // in the reply or the error
    };
    const std::string tooLong(300, 'u');
    // The three calls that need a claim come from connections that hold none, so they get
    // ClaimDevice. In the first case the properties are compared as one piece of text, so their
    // order counts as well.
    const Case cases[] = {
        {"org.freedesktop.DBus.Properties.GetAll",
         {"net.reactivated.Fprint.Device"},
         "'name': <'QV-K500'>, 'num-enroll-stages': <-1>, 'scan-type': <'press'>, 'finger-present': <false>, "
         "'finger-needed': <false>"},
        {"ListEnrolledFingers", {"nobody"}, "net.reactivated.Fprint.Error.NoEnrolledPrints"},
        {"ListEnrolledFingers", {tooLong}, "org.freedesktop.DBus.Error.InvalidArgs"},
        {"EnrollStart", {"right-index-finger"}, "net.reactivated.Fprint.Error.ClaimDevice"},
        {"VerifyStop", {}, "net.reactivated.Fprint.Error.ClaimDevice"},
        {"Release", {}, "net.reactivated.Fprint.Error.ClaimDevice"},
        {"Claim", {""}, "()"},
    };
    for (const Case &c : cases) {
        const ClientRun run = CallDevice(c.method, c.arguments);
        EXPECT_THAT(run.output, HasSubstr(c.expected)) << c.method;
        // The check runs for all cases but matters for the one that sends the 300 characters.
        EXPECT_THAT(run.output, Not(HasSubstr(tooLong))) << "the error echoes the argument";
    }
    // The manager is another object with its own path, which CallDevice cannot address.
    const ClientRun manager =
        RunClient({"gdbus", "call", "--system", "--dest", "net.reactivated.Fprint", "--object-path",
                   "/net/reactivated/Fprint/Manager", "--method", "net.reactivated.Fprint.Manager.GetDefaultDevice"});
    EXPECT_THAT(manager.output, HasSubstr("objectpath '/net/reactivated/Fprint/Device/0'"));
    // The name thumb is accepted by the own interface but is not one of the ten desktop names, so
    // nothing may be stored under it here.
    const ClientRun badFinger = RunClient({"/usr/bin/fprintd-enroll", "-f", "thumb", "root"});
    EXPECT_NE(badFinger.status, 0);
    EXPECT_THAT(StoredRows("root"), IsEmpty());
}

TEST_F(DesktopApi, AnotherOwnerOfTheNameLeavesTheOwnInterfaceServed) {
    // This fixture's service owns net.reactivated.Fprint; a second one finds it taken.
    std::filesystem::create_directory(work / "second");
    // BusEnvironment puts the second service on the same bus as the fixture's, which is what makes
    // the two compete for the name.
    Process second({.argv = {(BuildDir() / "service/fpservice").string()},
                    .environment = BusEnvironment(),
                    .workingDirectory = work / "second",
                    .errorFile = work / "second.err"});
    std::optional<std::string> line;
    // Reads until the service reports that it runs. If it exits first, line ends up empty and the
    // check below shows its errors.
    while ((line = second.ReadLine()) && *line != "service running") {}
    EXPECT_TRUE(line.has_value()) << "the second service did not start:\n" << ReadText(work / "second.err");
    EXPECT_TRUE(AwaitText(work / "second.err",
                          "the desktop's fingerprint API is not served: another program (fprintd?) owns "
                          "net.reactivated.Fprint; the service's own interface is served as before"));
    // The device is still listed, so the first service goes on answering under the name after the
    // second one has tried to take it.
    EXPECT_THAT(RunClient({"/usr/bin/fprintd-list", "root"}).output, HasSubstr("QV-K500"));
}

}  // namespace
}  // namespace bustest
