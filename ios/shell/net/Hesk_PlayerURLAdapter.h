#pragma once
// The delegate of the URL connection a CocoaURLStreamProvider starts for a network URL.
// Every connection callback becomes a message posted to the stream's player, which runs
// it on the player's thread in the order the callbacks came; the adapter itself only
// decides redirects and answers authentication challenges, on the connection's thread.
//
// The adapter is attached to its stream from the request's start until a finish or
// error message has run, or the stream goes (`clearAdapter`); a callback that finds it
// detached posts nothing.
//
// Credentials answer a challenge only from the origin (scheme, host, port) of the URL
// the stream requested, and only the first time: a redirect to another host never
// receives them, and a refused credential is not offered again.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "host/foundation/NSURLConnection.h"

namespace ios {

class CocoaURLStreamProvider;

class Hesk_PlayerURLAdapter final : public host::NSURLConnectionDelegate {
public:
    explicit Hesk_PlayerURLAdapter(CocoaURLStreamProvider* stream) : m_stream(stream) {}

    void setCredentialsWithUser_andPassword(std::string user, std::string password);
    void clearAdapter() { m_stream = nullptr; }
    bool attached() const { return m_stream != nullptr; }

    std::optional<host::NSURLRequest> connection_willSendRequest_redirectResponse(
        host::NSURLConnection& connection, const host::NSURLRequest& request,
        const host::NSHTTPURLResponse* redirectResponse) override;
    void connection_didReceiveAuthenticationChallenge(
        host::NSURLConnection& connection, const host::NSURLAuthenticationChallenge& challenge) override;
    void connection_didReceiveResponse(host::NSURLConnection& connection,
                                       const host::NSHTTPURLResponse& response) override;
    void connection_didReceiveData(host::NSURLConnection& connection, const std::string& data) override;
    void connectionDidFinishLoading(host::NSURLConnection& connection) override;
    void connection_didFailWithError(host::NSURLConnection& connection, const host::NSError& error) override;

private:
    void postResponse(const host::NSHTTPURLResponse& response);
    void postFinish();
    void postError(int32_t code);

    CocoaURLStreamProvider* m_stream;
    std::optional<std::string> m_user;
    std::optional<std::string> m_password;
    std::shared_ptr<host::NSHTTPURLResponse> m_lastAuthenticationResponse;
};

}  // namespace ios
