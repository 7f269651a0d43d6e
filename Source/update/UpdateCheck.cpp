#include "UpdateCheck.h"

#include "../json/BoundedJson.h"
#include "UpdateSettings.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

namespace kavex::update
{
namespace
{
// After a cancel the worker notices within one of the network layer's waits (about a
// second); this bound only guards against a stuck system call.
constexpr int kStopTimeoutMs = 10000;

struct TestingService
{
    bool active = false;
    juce::StringArray baseUrls;
    std::function<void (const juce::URL&)> openPage;
};

TestingService& getTestingService()
{
    static TestingService service;
    return service;
}

void reapFinishedChecks();

// A key's value as the framework's variant would hold it, so that it converts to a boolean
// or text as the variant does; a missing key, null, arrays and objects read as void.
juce::var toVariant (const Json& object, const char* key)
{
    const auto found = object.find (key);

    if (found == object.end())
        return {};

    return toVar (*found);
}

class CheckThread final : public juce::Thread
{
public:
    CheckThread (const juce::StringArray& baseUrls, juce::Component& receiverComponent, std::function<void (const CheckResult&)> deliverResult)
        : juce::Thread ("Update check"),
          receiver (&receiverComponent),
          deliver (std::move (deliverResult))
    {
        // Every stream exists before the thread starts and lives as long as it, so that
        // cancel() can reach whichever one the worker is blocked in.
        for (const auto& baseUrl : baseUrls)
        {
            if (baseUrl.isEmpty())
                continue;

            auto stream = std::make_unique<juce::WebInputStream> (makeRequestUrl (baseUrl), false);
            stream->withConnectionTimeout (kConnectionTimeoutMs).withNumRedirectsToFollow (kMaxRedirects);
            streams.push_back (std::move (stream));
        }
    }

    ~CheckThread() override
    {
        // A finished check has only its last instructions left and keeps its result; any
        // other is cancelled, which drops its result.
        if (hasFinished())
        {
            waitForThreadToExit (-1);
            return;
        }

        cancel();
        stopThread (kStopTimeoutMs);
    }

    void cancel()
    {
        signalThreadShouldExit();

        for (auto& stream : streams)
            stream->cancel();
    }

    bool hasFinished() const noexcept { return finished.load(); }

private:
    void run() override
    {
        const auto result = askServices();

        // From here on the worker touches no stream, and the reaper may delete this object
        // (its destructor then waits for the thread without cancelling it).
        finished = true;

        if (threadShouldExit())
            return;

        auto deliverOnMessageThread = [target = std::move (receiver), onResult = std::move (deliver), result]
        {
            if (target != nullptr)
                onResult (result);

            reapFinishedChecks();
        };

        juce::MessageManager::callAsync (std::move (deliverOnMessageThread));
    }

    CheckResult askServices()
    {
        for (auto& stream : streams)
        {
            if (threadShouldExit())
                break;

            if (! stream->connect (nullptr) || stream->isError())
                continue;

            if (const auto answer = readAnswer (readBody (*stream)))
                return *answer;
        }

        return {};
    }

    // At most one byte more than an answer may have, so that a longer one shows as such.
    static juce::MemoryBlock readBody (juce::InputStream& stream)
    {
        constexpr size_t kLimit = (size_t) kMaxBodyBytes + 1;
        juce::MemoryBlock body;
        char buffer[8192];

        while (body.getSize() < kLimit)
        {
            const auto wanted = std::min (sizeof (buffer), kLimit - body.getSize());
            const auto got = stream.read (buffer, (int) wanted);

            if (got <= 0)
                break;

            body.append (buffer, (size_t) got);
        }

        return body;
    }

    juce::Component::SafePointer<juce::Component> receiver;
    std::function<void (const CheckResult&)> deliver;
    std::vector<std::unique_ptr<juce::WebInputStream>> streams;
    std::atomic<bool> finished{ false };
};

// Owns the check threads; used on the message thread only. Deleted with the framework's
// other shutdown objects, before the message manager goes, so that no worker is left
// running code of a plug-in that is about to be unloaded.
class CheckRegistry final : private juce::DeletedAtShutdown
{
public:
    CheckRegistry() = default;

    ~CheckRegistry() override
    {
        stopAll();
        clearSingletonInstance();
    }

    void add (std::unique_ptr<CheckThread> check) { checks.push_back (std::move (check)); }

    void reapFinished()
    {
        checks.erase (std::remove_if (checks.begin(), checks.end(), [] (const auto& check)
                          { return check->hasFinished(); }),
            checks.end());
    }

    int size() const noexcept { return (int) checks.size(); }

    void stopAll()
    {
        // Cancel all first, so the threads wind down together rather than one by one.
        for (auto& check : checks)
            check->cancel();

        checks.clear();
    }

    JUCE_DECLARE_SINGLETON_SINGLETHREADED_MINIMAL_INLINE (CheckRegistry)

private:
    std::vector<std::unique_ptr<CheckThread>> checks;
};

void reapFinishedChecks()
{
    if (auto* registry = CheckRegistry::getInstanceWithoutCreating())
        registry->reapFinished();
}
} // namespace

juce::String getPlatformName()
{
#if JUCE_MAC
    return "macos";
#elif JUCE_WINDOWS
    return "windows";
#elif JUCE_LINUX
    return "linux";
#else
#error "No update service platform name for this platform"
#endif
}

juce::URL makeRequestUrl (const juce::String& baseUrl)
{
    return juce::URL (baseUrl + kRequestPath)
        .withParameter ("pluginSlug", kPluginSlug)
        .withParameter ("platform", getPlatformName())
        .withParameter ("channel", kChannel)
        .withParameter ("currentVersion", KAVEX_TORVA_VERSION);
}

std::optional<CheckResult> readAnswer (const juce::MemoryBlock& body)
{
    const auto root = parseJsonBounded ({ static_cast<const char*> (body.getData()), body.getSize() },
        { (std::size_t) kMaxBodyBytes, kMaxAnswerNesting });

    if (! root || ! root->is_object())
        return std::nullopt;

    const auto version = toVariant (*root, "latestVersion").toString();
    return CheckResult{ (bool) toVariant (*root, "updateAvailable") && version.isNotEmpty(), version };
}

juce::Rectangle<int> getBadgeArea (int editorWidth)
{
    return { editorWidth - 190, 12, 150, 20 };
}

juce::String getBadgeText (const juce::String& version)
{
    return "Update " + version + " - Download";
}

juce::StringArray getServiceBaseUrls()
{
    if (const auto& testing = getTestingService(); testing.active)
        return testing.baseUrls;

    juce::StringArray urls;

    for (const auto* url : kUpdateServiceBaseUrls)
        urls.add (url);

    return urls;
}

void openDownloadPage()
{
    const juce::URL page (kDownloadPageUrl);

    if (const auto& testing = getTestingService(); testing.active)
    {
        if (testing.openPage)
            testing.openPage (page);

        return;
    }

    page.launchInDefaultBrowser();
}

struct ScopedServiceForTesting::Saved
{
    TestingService service;
};

ScopedServiceForTesting::ScopedServiceForTesting (const juce::StringArray& baseUrls, std::function<void (const juce::URL&)> openPage)
    : previous (std::make_unique<Saved> (Saved{ getTestingService() }))
{
    getTestingService() = { true, baseUrls, std::move (openPage) };
}

ScopedServiceForTesting::~ScopedServiceForTesting()
{
    getTestingService() = previous->service;
}

void launchCheck (const juce::StringArray& baseUrls, juce::Component& receiver, std::function<void (const CheckResult&)> deliver)
{
    JUCE_ASSERT_MESSAGE_THREAD

    auto check = std::make_unique<CheckThread> (baseUrls, receiver, std::move (deliver));

    if (check->startThread())
        CheckRegistry::getInstance()->add (std::move (check));
}

int getPendingCheckCount()
{
    auto* registry = CheckRegistry::getInstanceWithoutCreating();
    return registry != nullptr ? registry->size() : 0;
}

void stopAllChecks()
{
    if (auto* registry = CheckRegistry::getInstanceWithoutCreating())
        registry->stopAll();
}
} // namespace kavex::update
