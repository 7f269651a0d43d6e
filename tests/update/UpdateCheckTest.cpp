/*
 * Runs the update check against small HTTP servers inside the test process and examines the
 * requests sent, the order in which base URLs are tried and what reaches the receiver. The fixture
 * starts the framework, launches checks for a component it owns and gathers their results in a
 * vector while the test dispatches messages. Tests control timing by holding a server's answer and
 * releasing it later. The last tests need no server: they look at the service's URLs, the download
 * page and the badge's area and text.
 */
#include "update/UpdateCheck.h"

#include "support/LocalHttpServer.h"
#include "support/GuiHelpers.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>

using kavex::test::dispatchMessagesUntil;
using kavex::test::LocalHttpServer;
using kavex::test::RefusingPort;
namespace update = kavex::update;

namespace
{
// The two bodies differ in their version, so the reported version tells which server's answer was
// used.
constexpr auto kUpdateBody = R"({"updateAvailable": true, "latestVersion": "0.2.0"})";
constexpr auto kSecondServerBody = R"({"updateAvailable": true, "latestVersion": "9.9.9"})";

#if JUCE_LINUX
constexpr auto kBuiltForPlatform = "linux";
#elif JUCE_MAC
constexpr auto kBuiltForPlatform = "macos";
#elif JUCE_WINDOWS
constexpr auto kBuiltForPlatform = "windows";
#endif

// A JSON object holding an update notice, padded with spaces to exactly that many bytes.
std::string paddedUpdateBody (size_t size)
{
    std::string body = kUpdateBody;
    // JSON allows white space after the object, so the text stays valid while its length changes.
    // A size below the notice's own length would cut it off instead.
    body.resize (size, ' ');
    return body;
}

// An update notice whose "x" value is an array nested so that the deepest point of the
// whole text lies at that level (the object itself is level 1).
std::string updateBodyNestedTo (int levels)
{
    // The object takes level 1 and the arrays the rest: 64 levels need 63 brackets of each kind.
    // Levels must be at least 1, since 0 would turn into a huge unsigned count.
    const auto arrays = (size_t) (levels - 1);
    return R"({"updateAvailable": true, "latestVersion": "0.2.0", "x": )" + std::string (arrays, '[') + std::string (arrays, ']') + "}";
}

class UpdateCheckTest : public ::testing::Test
{
protected:
    void launch (const juce::StringArray& baseUrls)
    {
        // Results are appended, not overwritten, so a check that reports twice shows up in the
        // vector's size.
        update::launchCheck (baseUrls, receiver, [this] (const update::CheckResult& result)
            { results.push_back (result); });
    }

    // The one result of the check, once it has arrived.
    update::CheckResult resultOf (const juce::StringArray& baseUrls)
    {
        launch (baseUrls);
        // EXPECT and not ASSERT, because gtest's fatal assertions return without a value and this
        // method has to return one.
        EXPECT_TRUE (dispatchMessagesUntil ([this]
            { return ! results.empty(); }))
            << "no result arrived";
        return results.empty() ? update::CheckResult{ true, "none" } : results.front();
    }

    // Waits for the checks themselves rather than for a result. Tests use it before they assert
    // that nothing, or nothing more, was delivered; without the wait such an assertion could pass
    // merely because the check was still running.
    bool allChecksSettled()
    {
        return dispatchMessagesUntil ([]
            { return update::getPendingCheckCount() == 0; });
    }

    // Closes the window and shuts the framework down, as an application does when it quits.
    void quitApplication()
    {
        // The component has to go first, while the framework it depends on still exists.
        receiverOwner.reset();
        initialiser.reset();
    }

    // Declared before the component, so it is constructed earlier and destroyed later. It is
    // optional so that a test can shut the framework down before the fixture ends.
    std::optional<juce::ScopedJuceInitialiser_GUI> initialiser{ std::in_place };
    std::unique_ptr<juce::Component> receiverOwner = std::make_unique<juce::Component>();
    // Refers to the component owned above and dangles once that owner is reset, so launch() must
    // not be called after that.
    juce::Component& receiver = *receiverOwner;
    std::vector<update::CheckResult> results;
};

TEST_F (UpdateCheckTest, RequestIsAGetOfTheLatestPathWithTheFourParametersInOrder)
{
    LocalHttpServer server (kUpdateBody);

    resultOf ({ server.getBaseUrl() });

    // The whole list of request lines is compared, so a repeated or additional request fails the
    // test just as a wrong parameter order does.
    const std::vector<std::string> expected{
        std::string ("GET /api/updates/latest?pluginSlug=kavex-torva&platform=") + kBuiltForPlatform + "&channel=stable&currentVersion=0.1.0"
    };
    EXPECT_EQ (server.getRequestLines(), expected);
}

// One row of the table below: what the first server answers, then whether the second is asked and
// which result the check must report.
struct FirstAnswer
{
    // Becomes the suffix of the gtest name, so it has to be unique in the table and consist of
    // letters and digits.
    const char* name;
    int status;
    std::string body;
    const char* contentType;
    bool secondIsAsked;
    bool available;
    const char* version;
};

// gtest prints a parameter through this operator; the name keeps bodies of 64 KiB out of the
// output.
std::ostream& operator<< (std::ostream& out, const FirstAnswer& answer)
{
    return out << answer.name;
}

class UpdateCheckFirstAnswer : public UpdateCheckTest,
                               public ::testing::WithParamInterface<FirstAnswer>
{
};

TEST_P (UpdateCheckFirstAnswer, DecidesWhetherTheSecondBaseUrlIsAskedAndWhatIsReported)
{
    const auto& answer = GetParam();
    // Capturing by reference is fine here, as gtest keeps the parameter alive for the whole test.
    LocalHttpServer first ([&answer] (const std::string&)
        { return LocalHttpServer::Response{ answer.status, answer.body, { { "Content-Type", answer.contentType } } }; });
    LocalHttpServer second (kSecondServerBody);

    const auto result = resultOf ({ first.getBaseUrl(), second.getBaseUrl() });

    EXPECT_EQ (first.getRequestCount(), 1);
    EXPECT_EQ (second.getRequestCount(), answer.secondIsAsked ? 1 : 0);
    EXPECT_EQ (result.available, answer.available);
    EXPECT_EQ (result.version, juce::String (answer.version));
    EXPECT_EQ (results.size(), 1u);
}

const auto json = "application/json";

// A body that parses as a JSON object ends the search, even if it announces nothing; any other
// body here passes the question on. An update is available only with the flag true and a version
// that is not empty. The limits are tested from both sides: 65536 bytes are read and 65537 are
// not, 64 levels are read and 65 are not.
INSTANTIATE_TEST_SUITE_P (Answers, UpdateCheckFirstAnswer,
    ::testing::Values (
        FirstAnswer{ "UpdateEndsTheSearch", 200, kUpdateBody, json, false, true, "0.2.0" },
        FirstAnswer{ "HtmlErrorPageAsksTheNext", 500, "<html><body>Server error</body></html>", "text/html", true, true, "9.9.9" },
        FirstAnswer{ "EmptyBodyAsksTheNext", 200, "", json, true, true, "9.9.9" },
        FirstAnswer{ "ArrayAsksTheNext", 200, R"([{"updateAvailable": true, "latestVersion": "0.2.0"}])", json, true, true, "9.9.9" },
        FirstAnswer{ "StringAsksTheNext", 200, R"("0.2.0")", json, true, true, "9.9.9" },
        FirstAnswer{ "TruncatedObjectAsksTheNext", 200, R"({"updateAvailable": true, "latestVersion": "0.2)", json, true, true, "9.9.9" },
        FirstAnswer{ "UpdateWithoutVersionEndsTheSearchWithoutBadge", 200, R"({"updateAvailable": true})", json, false, false, "" },
        FirstAnswer{ "UpdateWithEmptyVersionEndsTheSearchWithoutBadge", 200, R"({"updateAvailable": true, "latestVersion": ""})", json, false, false, "" },
        FirstAnswer{ "NoUpdateKeepsTheVersion", 200, R"({"updateAvailable": false, "latestVersion": "0.2.0"})", json, false, false, "0.2.0" },
        FirstAnswer{ "ObjectWithoutKeysEndsTheSearch", 200, R"({"message": "hello"})", json, false, false, "" },
        FirstAnswer{ "StatusIsNotExamined", 404, kUpdateBody, json, false, true, "0.2.0" },
        FirstAnswer{ "HugeNumberIsReadSafely", 200, R"({"updateAvailable": true, "latestVersion": "0.2.0", "n": 1e99999999999999999999})", json, false, true, "0.2.0" },
        FirstAnswer{ "BodyOfExactly64KiBIsRead", 200, paddedUpdateBody (65536), json, false, true, "0.2.0" },
        FirstAnswer{ "BodyOver64KiBAsksTheNext", 200, paddedUpdateBody (65537), json, true, true, "9.9.9" },
        FirstAnswer{ "NestingOf64LevelsIsRead", 200, updateBodyNestedTo (64), json, false, true, "0.2.0" },
        FirstAnswer{ "NestingOf65LevelsAsksTheNext", 200, updateBodyNestedTo (65), json, true, true, "9.9.9" },
        FirstAnswer{ "SixtyFourKiBOfOpenBracketsAsksTheNext", 200, std::string (65536, '['), json, true, true, "9.9.9" }),
    [] (const ::testing::TestParamInfo<FirstAnswer>& info)
    { return std::string (info.param.name); });

TEST_F (UpdateCheckTest, RefusedConnectionMovesOnToTheNextBaseUrl)
{
    RefusingPort refusing;
    LocalHttpServer second (kSecondServerBody);

    const auto result = resultOf ({ refusing.getBaseUrl(), second.getBaseUrl() });

    EXPECT_TRUE (result.available);
    EXPECT_EQ (result.version, "9.9.9");
}

// A server that takes the connection and then says nothing: the check gives it up after the
// 3 s connection time-out, asks the next base URL and ends with its answer.
TEST_F (UpdateCheckTest, ServerThatNeverAnswersIsGivenUpAfterTheConnectionTimeOut)
{
    LocalHttpServer silent (kUpdateBody);
    // Held before the launch, so that the request cannot be answered in between.
    silent.hold();
    LocalHttpServer second (kSecondServerBody);

    const auto started = juce::Time::getMillisecondCounterHiRes();
    // Launched without waiting for the result, because the moment to be measured is the arrival of
    // the request at the second server.
    launch ({ silent.getBaseUrl(), second.getBaseUrl() });

    // The limit of 10 s lies well above the 4 s allowed below, so a check that is merely too slow
    // still gets its time measured and reported.
    ASSERT_TRUE (dispatchMessagesUntil ([&second]
        { return second.getRequestCount() > 0; },
        10000))
        << "the next base URL was never asked";
    const auto waitedSeconds = (juce::Time::getMillisecondCounterHiRes() - started) / 1000.0;
    // The lower bound shows that the check really waited for the silent server, the upper one that
    // it waited for a single time-out and did not try that server again.
    EXPECT_GE (waitedSeconds, 2.5);
    EXPECT_LE (waitedSeconds, 4.0);
    EXPECT_EQ (silent.getRequestCount(), 1) << "the silent server had the request";

    ASSERT_TRUE (dispatchMessagesUntil ([this]
        { return ! results.empty(); },
        5000));
    EXPECT_TRUE (results.front().available);
    EXPECT_EQ (results.front().version, "9.9.9");
    // Only after the check has ended does the count below prove that the silent server led to no
    // second result.
    EXPECT_TRUE (allChecksSettled());
    EXPECT_EQ (results.size(), 1u);
}

TEST_F (UpdateCheckTest, EmptyEntriesAreSkipped)
{
    LocalHttpServer server (kUpdateBody);

    // Empty entries stand before and after the real one, so skipping is tested at both ends of the
    // list.
    const auto result = resultOf ({ "", "", server.getBaseUrl(), "" });

    EXPECT_TRUE (result.available);
    EXPECT_EQ (result.version, "0.2.0");
    EXPECT_EQ (server.getRequestCount(), 1);
}

TEST_F (UpdateCheckTest, WhenEveryBaseUrlFailsNoUpdateIsReportedOnce)
{
    RefusingPort refusing;
    LocalHttpServer html ([] (const std::string&)
        { return LocalHttpServer::Response{ 200, "<html></html>", { { "Content-Type", "text/html" } } }; });

    // Covers three ways to get nothing from an entry: no connection, an empty URL and a body that
    // is not JSON.
    const auto result = resultOf ({ refusing.getBaseUrl(), "", html.getBaseUrl() });

    EXPECT_FALSE (result.available);
    EXPECT_EQ (result.version, "");
    ASSERT_TRUE (allChecksSettled());
    EXPECT_EQ (results.size(), 1u);
}

// The first server sends the request through a chain of that many redirects on itself
// before it answers; the second answers when the first has failed.
class UpdateCheckRedirects : public UpdateCheckTest,
                             public ::testing::WithParamInterface<int>
{
};

TEST_P (UpdateCheckRedirects, FollowsUpToFive)
{
    const int hops = GetParam();
    // Declared before the server is made, because the handler needs the server's own base URL for
    // its redirects. The handler reads the pointer only when a request comes in, and the check is
    // launched after the assignment.
    std::unique_ptr<LocalHttpServer> first;
    first = std::make_unique<LocalHttpServer> ([&first, hops] (const std::string& target)
        {
            // The number after "/hop/" counts the redirects followed so far: "/hop/3" gives 3. The
            // check's original path has no such prefix and gives 0.
            const auto hop = target.rfind ("/hop/", 0) == 0 ? std::stoi (target.substr (5)) : 0;

            if (hop < hops)
                return LocalHttpServer::redirectTo (first->getBaseUrl() + "/hop/" + juce::String (hop + 1));

            return LocalHttpServer::Response { 200, kUpdateBody }; });
    LocalHttpServer second (kSecondServerBody);

    const auto result = resultOf ({ first->getBaseUrl(), second.getBaseUrl() });

    const bool followed = hops <= 5;
    EXPECT_EQ (result.version, followed ? "0.2.0" : "9.9.9");
    EXPECT_EQ (second.getRequestCount(), followed ? 0 : 1);
    // The original request plus one for each redirect followed: 1 hop makes 2 requests and 5 hops
    // make 6. With 6 hops it is also 6, as the sixth request is answered by a redirect that is no
    // longer followed.
    EXPECT_EQ (first->getRequestCount(), std::min (hops, 5) + 1);
}

// 5 is the last chain that is followed and 6 the first that is given up.
INSTANTIATE_TEST_SUITE_P (Hops, UpdateCheckRedirects, ::testing::Values (1, 5, 6));

TEST_F (UpdateCheckTest, ReceiverDeletedBeforeTheAnswerGetsNothing)
{
    LocalHttpServer server (kUpdateBody);
    server.hold();

    launch ({ server.getBaseUrl() });
    // The request must have reached the server, so that the receiver disappears in the middle of a
    // check and not before it began.
    ASSERT_TRUE (dispatchMessagesUntil ([&server]
        { return server.getRequestCount() == 1; }));

    // Deleted before the answer is released; the other way round the result could be delivered
    // first.
    receiverOwner.reset();
    server.release();

    ASSERT_TRUE (allChecksSettled());
    EXPECT_TRUE (results.empty());
}

TEST_F (UpdateCheckTest, ChecksOfSeveralReceiversRunSideBySideAndEachGetsItsOwnResult)
{
    // Like two plug-in windows opened together; the later answers are held until the
    // first has been delivered, so that they are still running when it is.
    LocalHttpServer early (R"({"updateAvailable": true, "latestVersion": "1.0.0"})");
    LocalHttpServer late (R"({"updateAvailable": true, "latestVersion": "2.0.0"})");
    late.hold();
    juce::Component otherReceiver;
    std::vector<update::CheckResult> otherResults;

    // The held check is launched first: if checks were queued, the early one would be stuck behind
    // it and the first wait below would fail.
    update::launchCheck ({ late.getBaseUrl() }, otherReceiver, [&otherResults] (const update::CheckResult& result)
        { otherResults.push_back (result); });
    launch ({ early.getBaseUrl() });

    ASSERT_TRUE (dispatchMessagesUntil ([this]
        { return ! results.empty(); }));
    late.release();
    ASSERT_TRUE (dispatchMessagesUntil ([&otherResults]
        { return ! otherResults.empty(); }));
    ASSERT_TRUE (allChecksSettled());

    ASSERT_EQ (results.size(), 1u);
    ASSERT_EQ (otherResults.size(), 1u);
    EXPECT_EQ (results[0].version, "1.0.0");
    EXPECT_EQ (otherResults[0].version, "2.0.0");
}

TEST_F (UpdateCheckTest, QuittingDuringACheckCancelsItPromptly)
{
    // Each server would hold its answer for the whole test; without a cancel the check
    // would wait for the network layer's time-out of each in turn.
    LocalHttpServer first (kUpdateBody), second (kUpdateBody), third (kUpdateBody);
    first.hold();
    second.hold();
    third.hold();

    launch ({ first.getBaseUrl(), second.getBaseUrl(), third.getBaseUrl() });
    // Quitting is only a test of the cancel while a request is under way, so wait until the first
    // server has it.
    ASSERT_TRUE (dispatchMessagesUntil ([&first]
        { return first.getRequestCount() == 1; }));

    const auto start = juce::Time::getMillisecondCounterHiRes();
    quitApplication();
    const auto elapsedMs = juce::Time::getMillisecondCounterHiRes() - start;

    ASSERT_EQ (juce::MessageManager::getInstanceWithoutCreating(), nullptr) << "the framework did not shut down";
    // Well before the network layer's own time-out (as long as the connection time-out)
    // would have ended the first request.
    EXPECT_LT (elapsedMs, update::kConnectionTimeoutMs / 2);
    EXPECT_EQ (update::getPendingCheckCount(), 0);

    // Polls for up to 1 s, since the server may notice the closed connection a little later. It
    // sleeps instead of dispatching messages because the message manager is gone by now.
    for (int i = 0; i < 100 && ! first.sawHeldClientGoAway(); ++i)
        juce::Thread::sleep (10);

    EXPECT_TRUE (first.sawHeldClientGoAway()) << "the request was not dropped";
    // The cancel has to end the whole check: dropping just the current request and moving on would
    // show up as a request at the next server.
    EXPECT_EQ (second.getRequestCount(), 0);
    EXPECT_EQ (third.getRequestCount(), 0);
    EXPECT_TRUE (results.empty());
}

TEST_F (UpdateCheckTest, ShippedServiceIsTheMakersOverHttpsWithTheLocalServerOnlyInDebugBuilds)
{
    const auto urls = update::getServiceBaseUrls();
    juce::StringArray asked;

    // Entries may be empty, and the check skips those, so only the URLs that would really be asked
    // are counted.
    for (const auto& url : urls)
        if (url.isNotEmpty())
            asked.add (url);

    const auto isLocal = [] (const juce::String& url)
    {
        const auto host = juce::URL (url).getDomain();
        return host == "localhost" || host.startsWith ("127.") || host == "[::1]";
    };

#if JUCE_DEBUG
    ASSERT_EQ (asked.size(), 3);
    EXPECT_TRUE (isLocal (asked[2])) << asked[2];
#else
    ASSERT_EQ (asked.size(), 2);
#endif

    // The first two entries are the same kind in both builds; the local server of a debug build
    // comes after them.
    for (int i = 0; i < 2; ++i)
    {
        EXPECT_TRUE (asked[i].startsWith ("https://")) << asked[i];
        EXPECT_FALSE (isLocal (asked[i])) << asked[i];
        EXPECT_FALSE (asked[i].endsWithChar ('/')) << asked[i];
    }
}

TEST_F (UpdateCheckTest, TestingServiceReplacesUrlsAndBrowserOnlyWhileItLives)
{
    const auto shipped = update::getServiceBaseUrls();
    std::vector<juce::URL> opened;

    {
        // No check is launched in this test, so the address is only compared and never contacted.
        // The callback receives the download page in place of the browser.
        const update::ScopedServiceForTesting testing ({ "http://127.0.0.1:1" }, [&opened] (const juce::URL& page)
            { opened.push_back (page); });

        EXPECT_EQ (update::getServiceBaseUrls(), juce::StringArray ({ "http://127.0.0.1:1" }));
        update::openDownloadPage();
    }

    EXPECT_EQ (update::getServiceBaseUrls(), shipped);
    ASSERT_EQ (opened.size(), 1u);

    {
        const update::ScopedServiceForTesting outer ({ "http://127.0.0.1:1" }, {});
        {
            // Ends at the next brace, while the outer scope is still alive. The end of a scope
            // must bring back what was in force before it, not the shipped URLs.
            const update::ScopedServiceForTesting inner ({ "http://127.0.0.1:2" }, {});
        }
        EXPECT_EQ (update::getServiceBaseUrls(), juce::StringArray ({ "http://127.0.0.1:1" })) << "an inner scope's end undid the outer one";
    }

    EXPECT_TRUE (opened[0].toString (false).startsWith ("https://")) << opened[0].toString (false);
    EXPECT_EQ (opened[0].getSubPath(), "downloads/kavex-torva");
}

struct BadgePoint
{
    int x, y;
    bool inside;
};

TEST (UpdateBadgeArea, HasTheEdgesOfTheBadgeAtAnyWidth)
{
    for (const int width : { 890, 600 })
    {
        const auto area = update::getBadgeArea (width);
        // At a width of 890 the area starts at x = 700 and is 150 wide.
        EXPECT_EQ (area, juce::Rectangle<int> (width - 190, 12, 150, 20));

        // Right and bottom edges are exclusive: at a width of 890, x = 849 is inside and 850
        // outside, y = 31 is inside and 32 outside. The last two points lie one pixel left of the
        // area and one above it.
        for (const auto& point : { BadgePoint{ width - 190, 12, true }, BadgePoint{ width - 41, 31, true },
                 BadgePoint{ width - 40, 12, false }, BadgePoint{ width - 190, 32, false },
                 BadgePoint{ width - 191, 20, false }, BadgePoint{ width - 100, 11, false } })
            EXPECT_EQ (area.contains (point.x, point.y), point.inside) << width << ": " << point.x << ", " << point.y;
    }
}

TEST (UpdateBadgeText, NamesTheVersionAndTheDownload)
{
    EXPECT_EQ (update::getBadgeText ("0.2.0"), "Update 0.2.0 - Download");
}
} // namespace
