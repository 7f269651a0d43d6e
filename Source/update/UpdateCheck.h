#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <optional>

// The one-off question to the update service whether a newer version exists, and the
// badge that announces it. The request runs on a thread of its own; its result comes
// back on the message thread.
namespace kavex::update
{
constexpr auto kPluginSlug = "kavex-torva";
constexpr auto kChannel = "stable";
constexpr auto kRequestPath = "/api/updates/latest";
constexpr int kConnectionTimeoutMs = 3000;
constexpr int kMaxRedirects = 5;
// A longer answer is not an update notice; reading stops just past this.
constexpr int kMaxBodyBytes = 64 * 1024;
// Deeper answers are not read: an answer needs two levels.
constexpr int kMaxAnswerNesting = 64;

struct CheckResult
{
    bool available = false;
    juce::String version;
};

// The platform this program was built for, as the service names it.
juce::String getPlatformName();

// The base URL followed by the request path and the four query parameters, in order.
juce::URL makeRequestUrl (const juce::String& baseUrl);

// What one service's answer means: nothing when the body is not a JSON object (or too
// long, or nested too deeply), so the next base URL is asked; otherwise the result
// that ends the search.
std::optional<CheckResult> readAnswer (const juce::MemoryBlock& body);

// The badge's rectangle in an editor of that width; also its click area.
juce::Rectangle<int> getBadgeArea (int editorWidth);
juce::String getBadgeText (const juce::String& version);

// The base URLs a check asks: the shipped build setting, unless a test replaced them.
juce::StringArray getServiceBaseUrls();

// Opens the download page in the default web browser (or hands it to a test).
void openDownloadPage();

// While it lives, checks ask these base URLs and the download page goes to openPage
// instead of a browser, so tests reach neither the network nor a browser; its end
// brings back what was in place before. Message thread only.
class ScopedServiceForTesting
{
public:
    ScopedServiceForTesting (const juce::StringArray& baseUrls, std::function<void (const juce::URL&)> openPage);
    ~ScopedServiceForTesting();

private:
    struct Saved;
    std::unique_ptr<Saved> previous;

    JUCE_DECLARE_NON_COPYABLE (ScopedServiceForTesting)
};

// Starts a check of the base URLs (in order, empty ones skipped) on a thread of its own
// and returns at once. deliver runs once on the message thread with the result, unless
// receiver has been deleted by then. Call on the message thread.
void launchCheck (const juce::StringArray& baseUrls, juce::Component& receiver, std::function<void (const CheckResult&)> deliver);

// Checks started whose result has been neither delivered nor dropped yet.
int getPendingCheckCount();

// Cancels every running check and waits for its thread; their results are dropped.
// Runs by itself when the framework shuts down, so no check outlives the program's code.
void stopAllChecks();
} // namespace kavex::update
