#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace kavex::test
{
// A small HTTP/1.1 server on 127.0.0.1 at a port the system picks, one thread per
// connection. It records every request's method and target as received and answers each with
// what the handler returns; while holding, answers wait until release() (or the server's
// end).
class LocalHttpServer
{
public:
    struct Response
    {
        int status = 200;
        std::string body;
        std::vector<std::pair<std::string, std::string>> headers{ { "Content-Type", "application/json" } };
    };

    using Handler = std::function<Response (const std::string& target)>;

    explicit LocalHttpServer (Handler handlerToUse);
    explicit LocalHttpServer (const std::string& jsonBody);
    ~LocalHttpServer();

    int getPort() const noexcept { return port; }
    // "http://127.0.0.1:<port>"
    juce::String getBaseUrl() const;

    // "GET /path?query" per request, in the order they arrived.
    std::vector<std::string> getRequestLines() const;
    int getRequestCount() const;
    // True once a client closed a connection whose answer was still held back.
    bool sawHeldClientGoAway() const noexcept { return heldClientWentAway.load(); }

    void hold();
    void release();

    static Response redirectTo (const juce::String& location);

private:
    void acceptLoop();
    void serve (int connection);
    bool waitWhileHeld (int connection);

    Handler handler;
    int listener = -1;
    int port = 0;
    std::atomic<bool> stopping{ false };
    std::atomic<bool> heldClientWentAway{ false };

    mutable std::mutex mutex;
    std::condition_variable released;
    bool holding = false;
    std::vector<std::string> requestLines;

    std::vector<std::thread> connectionThreads;
    std::thread acceptThread;
};

// A port on 127.0.0.1 that refuses connections: bound, so no other program takes it,
// but never listening.
class RefusingPort
{
public:
    RefusingPort();
    ~RefusingPort();

    juce::String getBaseUrl() const;

private:
    int socket = -1;
    int port = 0;
};
} // namespace kavex::test
