// The player's network services: the access decisions of its transfers and its policy
// files, with the frame's network step that runs them.
#include "net/security/PolicyFileManager.h"
#include "player/core/CorePlayer.h"
#include "player/globals/CoreGlobals.h"
#include "player/net/PlayerNetAccess.h"

namespace coreplayer {

net::UrlStreamAccess& CorePlayer::streamAccess() {
    if (urlStreamAccess) return *urlStreamAccess;
    if (!m_streamAccess) m_streamAccess = std::make_unique<PlayerUrlStreamAccess>(*this);
    return *m_streamAccess;
}

net::PolicyFileManager* CorePlayer::policyFileManager() {
    if (m_policyFiles) return m_policyFiles.get();
    CoreGlobals* process = globals();
    if (!process || !process->asyncManager) return nullptr;
    m_policyFetcher = std::make_unique<PlayerPolicyFetcher>(*this);
    m_policyFiles = std::make_unique<net::PolicyFileManager>(
        *process->asyncManager, &asyncMessageOwner, process->socketPolicyPort, m_policyFetcher.get());
    m_policyFiles->setReporter([this](const net::ConsoleMessage& message) {
        const CoreGlobals* settings = globals();
        logPolicyFileMessage(int32_t(message.kind), int32_t(message.id), settings && settings->policyFileLog,
                             message.arguments);
    });
    if (closing) m_policyFiles->shutdown();
    return m_policyFiles.get();
}

void CorePlayer::doNetworkStep() {
    if (m_policyFiles) m_policyFiles->pump();
}

}  // namespace coreplayer
