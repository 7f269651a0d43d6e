/*
 * Serves canned HTTP answers over loopback sockets so that client code can be tested without a
 * network. The constructor binds, listens and starts the accept thread, which hands each
 * connection to a thread running serve(): read the request head, record its request line, wait
 * while answers are held, call the handler, send and close. The mutex guards the recorded lines
 * and the holding flag, while stopping is an atomic the loops poll. RefusingPort shares the bind
 * step but leaves out listen().
 */
#include "LocalHttpServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

namespace kavex::test
{
namespace
{
// Upper bound on one wait in the loops below, and so roughly how long a thread takes to notice
// stopping.
constexpr int kPollMs = 20;

// A TCP socket bound to 127.0.0.1 at a port of the system's choice.
int bindLoopbackSocket (int& portOut)
{
    const int fd = ::socket (AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);

    if (fd < 0)
        throw std::runtime_error ("socket() failed");

    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl (INADDR_LOOPBACK);
    // Port 0 asks the system for a free port; getsockname() then overwrites address with the one
    // it picked, which is where portOut comes from.
    address.sin_port = 0;

    socklen_t length = sizeof (address);

    if (::bind (fd, reinterpret_cast<sockaddr*> (&address), sizeof (address)) != 0 || ::getsockname (fd, reinterpret_cast<sockaddr*> (&address), &length) != 0)
    {
        ::close (fd);
        throw std::runtime_error ("bind() on 127.0.0.1 failed");
    }

    portOut = ntohs (address.sin_port);
    return fd;
}

juce::String loopbackUrl (int port)
{
    return "http://127.0.0.1:" + juce::String (port);
}

bool sendAll (int fd, const std::string& data)
{
    for (size_t sent = 0; sent < data.size();)
    {
        // send() may accept only part of the data, hence the loop. MSG_NOSIGNAL turns a write to a
        // closed connection into an error return; without it SIGPIPE would end the test process.
        const auto n = ::send (fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);

        if (n <= 0)
            return false;

        sent += (size_t) n;
    }

    return true;
}

const char* reasonFor (int status)
{
    switch (status)
    {
        case 200:
            return "OK";
        case 302:
            return "Found";
        case 404:
            return "Not Found";
        case 500:
            return "Internal Server Error";
        default:
            return "Status";
    }
}
} // namespace

LocalHttpServer::LocalHttpServer (Handler handlerToUse)
    : handler (std::move (handlerToUse))
{
    // The destructor does not run when this constructor throws, so a failed listen() has to close
    // the socket by hand. The thread starts last, once the listener it polls is ready; clients can
    // connect from then on, as the kernel queues them until accept4().
    listener = bindLoopbackSocket (port);

    if (::listen (listener, 16) != 0)
    {
        ::close (listener);
        throw std::runtime_error ("listen() failed");
    }

    acceptThread = std::thread ([this]
        { acceptLoop(); });
}

LocalHttpServer::LocalHttpServer (const std::string& jsonBody)
    : LocalHttpServer ([jsonBody] (const std::string&)
          { return Response{ 200, jsonBody }; })
{
}

LocalHttpServer::~LocalHttpServer()
{
    // The order matters: stopping is set before release(), so a request still held is closed
    // without an answer. Joining the accept thread first means nothing appends to
    // connectionThreads while it is walked, and the listener is closed only after its last user
    // has ended.
    stopping = true;
    release();
    acceptThread.join();

    for (auto& thread : connectionThreads)
        thread.join();

    ::close (listener);
}

juce::String LocalHttpServer::getBaseUrl() const
{
    return loopbackUrl (port);
}

std::vector<std::string> LocalHttpServer::getRequestLines() const
{
    const std::lock_guard<std::mutex> lock (mutex);
    return requestLines;
}

int LocalHttpServer::getRequestCount() const
{
    const std::lock_guard<std::mutex> lock (mutex);
    return (int) requestLines.size();
}

void LocalHttpServer::hold()
{
    const std::lock_guard<std::mutex> lock (mutex);
    holding = true;
}

void LocalHttpServer::release()
{
    {
        const std::lock_guard<std::mutex> lock (mutex);
        holding = false;
    }

    released.notify_all();
}

LocalHttpServer::Response LocalHttpServer::redirectTo (const juce::String& location)
{
    // The header list given here replaces the default one, so a redirect carries no Content-Type.
    return { 302, "", { { "Location", location.toStdString() } } };
}

void LocalHttpServer::acceptLoop()
{
    while (! stopping)
    {
        pollfd waiting{ listener, POLLIN, 0 };

        // Polling with a timeout, instead of blocking in accept4(), lets the loop see stopping
        // even if no client ever connects.
        if (::poll (&waiting, 1, kPollMs) <= 0)
            continue;

        const int connection = ::accept4 (listener, nullptr, nullptr, SOCK_CLOEXEC);

        if (connection >= 0)
            connectionThreads.emplace_back ([this, connection]
                { serve (connection); });
    }
}

void LocalHttpServer::serve (int connection)
{
    std::string request;
    char buffer[4096];

    // Reads up to the blank line that ends the request head; a request body is not waited for. If
    // the client closes early, whatever has arrived is parsed below.
    while (request.find ("\r\n\r\n") == std::string::npos && ! stopping)
    {
        pollfd waiting{ connection, POLLIN, 0 };

        if (::poll (&waiting, 1, kPollMs) <= 0)
            continue;

        const auto n = ::recv (connection, buffer, sizeof (buffer), 0);

        if (n <= 0)
            break;

        request.append (buffer, (size_t) n);
    }

    const auto firstSpace = request.find (' ');
    // For "GET /a?b=1 HTTP/1.1" the spaces are at 3 and 10, giving the target "/a?b=1" and the
    // recorded line "GET /a?b=1". With no space at all, npos + 1 wraps to 0 and this search finds
    // nothing either.
    const auto secondSpace = request.find (' ', firstSpace + 1);

    if (firstSpace != std::string::npos && secondSpace != std::string::npos)
    {
        const auto target = request.substr (firstSpace + 1, secondSpace - firstSpace - 1);

        {
            // Recorded before the wait below, so a test can see that a request has arrived while
            // its answer is still held.
            const std::lock_guard<std::mutex> lock (mutex);
            requestLines.push_back (request.substr (0, secondSpace));
        }

        if (waitWhileHeld (connection))
        {
            // Runs on the connection's own thread without the mutex, so handlers may run
            // concurrently and must guard any state they share.
            const auto response = handler (target);
            std::string text = "HTTP/1.1 " + std::to_string (response.status) + " " + reasonFor (response.status) + "\r\n";

            for (const auto& [name, value] : response.headers)
                text += name + ": " + value + "\r\n";

            text += "Content-Length: " + std::to_string (response.body.size()) + "\r\nConnection: close\r\n\r\n" + response.body;
            sendAll (connection, text);
        }
    }

    ::shutdown (connection, SHUT_WR);
    ::close (connection);
}

bool LocalHttpServer::waitWhileHeld (int connection)
{
    std::unique_lock<std::mutex> lock (mutex);

    while (holding && ! stopping)
    {
        // wait_for() gives up the mutex while it sleeps, which lets release() and the getters in.
        // The timeout is needed because a client closing its socket does not signal the condition
        // variable.
        released.wait_for (lock, std::chrono::milliseconds (kPollMs));

        // A readable socket with nothing to read means the client has gone.
        pollfd waiting{ connection, POLLIN, 0 };
        char byte;

        if (::poll (&waiting, 1, 0) > 0 && ::recv (connection, &byte, 1, MSG_PEEK | MSG_DONTWAIT) == 0)
        {
            heldClientWentAway = true;
            return false;
        }
    }

    return ! stopping;
}

RefusingPort::RefusingPort()
{
    socket = bindLoopbackSocket (port);
}

RefusingPort::~RefusingPort()
{
    ::close (socket);
}

juce::String RefusingPort::getBaseUrl() const
{
    return loopbackUrl (port);
}
} // namespace kavex::test
