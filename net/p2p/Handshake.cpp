/*
 * Runs both sides of the session handshake as a chain of instance events. Incoming chunks are
 * parsed and matched to a session where one is needed, then a context carrying the copied data is
 * posted; runStep takes it from step to step until it is finished. The initiator goes from a
 * responder hello to a signed keying, then checks the answer and opens. The responder verifies the
 * initiator's signature before it makes a session at all. Sessions can change between events, so
 * conditions checked on arrival are checked again in later steps.
 */
#include "net/p2p/Handshake.h"

#include "net/p2p/CryptoAdapter.h"
#include "net/p2p/RtmfpSession.h"
#include "net/p2p/StartupEndpoint.h"
#include "net/p2p/support/PeerAddress.h"

namespace net::p2p {

// The session may be null, as it is for a responder until makeResponderSession creates one. The
// address is copied because the context is used in later events, after the packet handler has
// returned.
HandshakeContext::HandshakeContext(CryptoAdapter& adapter, RtmfpSession* session, const PeerAddress& from,
                                   int32_t interfaceId)
    : adapter(*retain(&adapter)),
      session(retain(session)),
      address(new PeerAddress),
      interfaceId(interfaceId) {
    address->copyFrom(&from);
}

// Releases whatever certificate and crypto context no step has handed to a session. Steps that
// hand one over set the field to null first, or it would be released twice. The adapter goes last
// because the first two calls still need it.
HandshakeContext::~HandshakeContext() {
    adapter.releaseCertificate(certificate);
    adapter.releaseContext(crypto);
    release(address);
    release(session);
    release(&adapter);
}

namespace {

// Used for follow-up steps and passes false; the handlers that create a context post its first
// event themselves with true.
void postStep(RtmfpInstance& instance, uint32_t step, HandshakeContext& context) {
    instance.postEvent(step, &context, false);
}

// The context leaves the instance's pending events and goes.
void finish(RtmfpInstance& instance, HandshakeContext& context) {
    instance.postEvent(RtmfpInstance::kEventRelease, &context, false);
}

// The two buffers must be different, since `to` is emptied before `from` is read. An empty source
// counts as success and leaves `to` empty.
bool copyInto(DataBuffer& to, const DataBuffer& from) {
    to.setLength(0);
    return !from.length() || to.append(from.bytes(), from.length());
}

}  // namespace

// Looks only at initiator sessions that are not torn down, because the tag in a hello or redirect
// is matched against the one the initiator's session holds. The walk starts from handle 0 and ends
// at the first handle that is not positive.
RtmfpSession* Handshake::sessionByTag(RtmfpInstance& instance, const uint8_t* tag, uint32_t length) {
    for (int32_t h = instance.nextSession(0); h > 0; h = instance.nextSession(h)) {
        RtmfpSession* session = static_cast<RtmfpSession*>(instance.session(h));
        if (session->isInitiator() && !session->isTornDown() && session->sameTag(tag, length)) return session;
    }
    return nullptr;
}

static bool isOpening(const RtmfpSession* session) {
    return session->isInitiator() && (session->state() == RtmfpSession::kHelloSent ||
                                      session->state() == RtmfpSession::kInitiatorKeying);
}

// With `open` set, considers open sessions of either role; otherwise, initiators still in hello or
// keying. The certificate test finds a session whose stored discriminator differs in bytes from
// the one asked for but whose peer fits it all the same.
RtmfpSession* Handshake::sessionTo(RtmfpInstance& instance, const DataBuffer& discriminator, bool open) {
    for (int32_t h = instance.nextSession(0); h > 0; h = instance.nextSession(h)) {
        RtmfpSession* session = static_cast<RtmfpSession*>(instance.session(h));
        if (open ? session->state() != RtmfpSession::kOpen : !isOpening(session)) continue;
        if (session->m_discriminator.equals(&discriminator) ||
            (session->m_peerCertificate &&
             instance.adapter().discriminatorMatches(discriminator.bytes(), discriminator.length(),
                                                     *session->m_peerCertificate)))
            return session;
    }
    return nullptr;
}

// An opening session is found here only while its discriminator is empty. Once
// startInitiatorKeying has derived one from the peer's certificate, the session has to be found
// through sessionTo instead.
RtmfpSession* Handshake::sessionAtAddress(RtmfpInstance& instance, const PeerAddress& address, bool open) {
    if (open) return sessionAt(instance, address);
    for (int32_t h = instance.nextSession(0); h > 0; h = instance.nextSession(h)) {
        RtmfpSession* session = static_cast<RtmfpSession*>(instance.session(h));
        if (isOpening(session) && !session->m_discriminator.length() && session->hasDestination(address))
            return session;
    }
    return nullptr;
}

// Goes by the registration flag and the address, not by the session's state.
RtmfpSession* Handshake::sessionAt(RtmfpInstance& instance, const PeerAddress& address) {
    for (int32_t h = instance.nextSession(0); h > 0; h = instance.nextSession(h)) {
        RtmfpSession* session = static_cast<RtmfpSession*>(instance.session(h));
        if ((session->m_flags & RtmfpSession::kFlagAddressRegistered) &&
            PeerAddress::equal(session->m_peerAddress, &address))
            return session;
    }
    return nullptr;
}

// An initiator's session still waiting for its answer that is heading for `address`.
RtmfpSession* Handshake::competingInitiator(RtmfpInstance& instance, const PeerAddress& address) {
    for (int32_t h = instance.nextSession(0); h > 0; h = instance.nextSession(h)) {
        RtmfpSession* session = static_cast<RtmfpSession*>(instance.session(h));
        if (!session->isInitiator() || !session->m_tag.length()) continue;
        // Once keying has begun the session is bound to the address that answered, so its other
        // candidate destinations no longer count. Before that, any destination it is trying makes
        // it a competitor.
        if (session->m_state == RtmfpSession::kInitiatorKeying) {
            if (PeerAddress::equal(session->m_peerAddress, &address)) return session;
            continue;
        }
        if (session->hasDestination(address)) return session;
    }
    return nullptr;
}

// Recognises a keying this side has already accepted: the same peer session ID, key component and
// certificate on an open responder session. The stored answer is then sent again instead of being
// computed anew. False means only that this is not a repeat; callers go on to compare certificates
// themselves.
bool Handshake::answerRepeatedKeying(RtmfpSession& session, uint32_t initiatorSessionId,
                                     const uint8_t* component, uint32_t componentLength,
                                     const Certificate& certificate) {
    if (session.isInitiator() || session.m_state != RtmfpSession::kOpen ||
        session.m_peerSessionId != initiatorSessionId ||
        !session.m_peerComponent.equals(component, componentLength) ||
        !CryptoAdapter::sameCertificate(session.m_peerCertificate, &certificate))
        return false;
    // The chunk is empty until sendResponderKeying fills it. A repeat that arrives earlier still
    // returns true, and the answer under way serves for it.
    if (session.m_keyingChunk.length())
        session.m_instance.startupEndpoint().queueChunk(
            kChunkResponderKeying, session.m_keyingChunk.bytes(), session.m_keyingChunk.length(), nullptr,
            session.m_peerSessionId, session.m_interfaceId, *session.m_peerAddress, true);
    return true;
}

// Own session ID, the cookie, the own certificate and the key component, each counted,
// then the signature over all of them.
bool Handshake::signInitiatorKeying(CryptoAdapter& adapter, RtmfpSession& session,
                                    const DataBuffer& component, DataBuffer& out) {
    DataBuffer certificate, signature;
    out.setLength(0);
    // The order of this chain matters: sign() covers exactly what `out` holds at that moment, and
    // the signature is appended after it. On failure `out` may be left partly filled.
    return appendSessionId(session.m_sessionId, out) &&
           appendCounted({session.m_cookie.bytes(), session.m_cookie.length()}, out) &&
           adapter.ownCertificate(certificate) &&
           appendCounted({certificate.bytes(), certificate.length()}, out) &&
           appendCounted({component.bytes(), component.length()}, out) &&
           adapter.sign(out.bytes(), out.length(), signature) && out.appendBuffer(&signature);
}

// Returns false for a hello that cannot be parsed, matched or accepted, and true for one that is
// queued or merely late.
bool Handshake::onResponderHello(RtmfpInstance& instance, const uint8_t* body, uint32_t length,
                                 const ReceivedPacket& packet) {
    ResponderHello hello;
    if (!parseResponderHello(body, length, hello)) return false;
    RtmfpSession* session = sessionByTag(instance, hello.tag.bytes, hello.tag.length);
    if (!session) return false;
    if (session->m_state != RtmfpSession::kHelloSent) return true;
    CryptoAdapter& adapter = instance.adapter();
    Certificate* certificate = adapter.decodeCertificate(hello.certificate.bytes, hello.certificate.length);
    if (!certificate) return false;
    // The responder must be the peer asked for: its certificate hashes to that peer ID.
    const DataBuffer& wanted = session->m_discriminator;
    // An empty discriminator means no particular peer was asked for, so any certificate that
    // decodes passes at this point.
    if (wanted.length()) {
        DataBuffer derived;
        if (!adapter.peerIdDiscriminator(*certificate, derived) || !derived.equals(&wanted)) {
            if (!adapter.discriminatorMatches(wanted.bytes(), wanted.length(), *certificate)) {
                adapter.releaseCertificate(certificate);
                return false;
            }
            // Remembers that the peer fitted the request without its derived peer ID being equal
            // to it, so that startInitiatorKeying replaces the requested discriminator with the
            // derived one.
            session->m_flags |= RtmfpSession::kFlagDiscriminatorByMatch;
        }
    }
    Adopted<HandshakeContext> context(
        new HandshakeContext(adapter, session, *packet.source, packet.interfaceId));
    // From here the context owns the certificate, so the early return below needs no release of
    // its own, unlike the one above.
    context->certificate = certificate;
    if (!context->cookie.append(hello.cookie.bytes, hello.cookie.length)) return false;
    instance.postEvent(kBuildInitiatorKeying, context.get(), true);
    return true;
}

bool Handshake::onRedirect(RtmfpInstance& instance, const uint8_t* body, uint32_t length,
                           const ReceivedPacket& packet) {
    Redirect redirect;
    if (!parseRedirect(body, length, redirect)) return false;
    RtmfpSession* session = sessionByTag(instance, redirect.tag.bytes, redirect.tag.length);
    if (!session) return false;
    if (session->m_state != RtmfpSession::kHelloSent) return true;
    // A redirect without addresses points at its own sender, so the packet's source becomes a
    // destination.
    if (!redirect.addresses.length) {
        session->addDestination(*packet.source, 0);
        return true;
    }
    uint32_t offset = 0;
    Adopted<PeerAddress> address(new PeerAddress);
    // The limit counts destinations the session already had, and it is tested first so that no
    // further address is read once the session is full. With one place left and three addresses
    // listed, at most one more is read.
    while (session->destinationCount() < RtmfpSession::kMaxDestinations &&
           nextRedirectAddress(redirect, offset, *address.get()))
        session->addDestination(*address.get(), 0);
    return true;
}

void Handshake::buildInitiatorKeying(RtmfpInstance& instance, HandshakeContext& context) {
    RtmfpSession& session = *context.session;
    CryptoAdapter& adapter = instance.adapter();
    // Two responder hellos can both be queued while the state is still kHelloSent. The first to
    // succeed here sets m_crypto, and the second then stops at this test. If the first fails,
    // m_crypto stays null and the second still gets its turn.
    if (session.isTornDown() || session.m_state != RtmfpSession::kHelloSent || session.m_crypto) {
        finish(instance, context);
        return;
    }
    // The cookie goes into the session first because signInitiatorKeying reads it from there. A
    // failure later in the chain leaves it behind, but the next hello to get this far overwrites
    // it.
    if (!copyInto(session.m_cookie, context.cookie) || !adapter.validateCertificate(*context.certificate) ||
        !adapter.createInitiatorComponent(*context.certificate, context.crypto, context.ownComponent) ||
        !signInitiatorKeying(adapter, session, context.ownComponent, context.keying)) {
        finish(instance, context);
        return;
    }
    // The key state moves to the session, where checkResponderKeying completes it. The session's
    // state stays kHelloSent until the next step.
    session.m_crypto = context.crypto;
    context.crypto = nullptr;
    postStep(instance, kStartInitiatorKeying, context);
}

void Handshake::startInitiatorKeying(RtmfpInstance& instance, HandshakeContext& context) {
    RtmfpSession& session = *context.session;
    Adopted<RtmfpSession> keep(retain(&session));
    if (session.isTornDown() || session.m_state != RtmfpSession::kHelloSent) {
        finish(instance, context);
        return;
    }
    // Binds the session to the address whose hello was chosen, out of all the destinations it may
    // have tried.
    session.m_peerAddress->copyFrom(context.address);
    session.m_interfaceId = context.interfaceId;
    // The own component is kept because the responder's signature covers it, and because a cookie
    // change has the keying signed again with the same component.
    copyInto(session.m_ownComponent, context.ownComponent);
    copyInto(session.m_keyingChunk, context.keying);
    // Any certificate the session already held is released before the pointer is replaced;
    // clearing the context's pointer then completes the transfer.
    instance.adapter().releaseCertificate(session.m_peerCertificate);
    session.m_peerCertificate = context.certificate;
    context.certificate = nullptr;
    // Stores the peer ID derived from the certificate when none was requested or the request was
    // met only by matching. The sessionTo searches below then compare against the peer's actual
    // ID.
    if (!session.m_discriminator.length() || (session.m_flags & RtmfpSession::kFlagDiscriminatorByMatch)) {
        session.m_flags &= ~RtmfpSession::kFlagDiscriminatorByMatch;
        session.m_discriminator.setLength(0);
        instance.adapter().peerIdDiscriminator(*session.m_peerCertificate, session.m_discriminator);
    }
    // Whoever waits for this peer takes the session now; one that nobody holds is
    // given up.
    session.addUse();
    // Looks for another session to the same peer, open ones first. The second search can return
    // this very session, which is still in kHelloSent with a matching discriminator; that case is
    // passed on as null.
    RtmfpSession* other = sessionTo(instance, session.m_discriminator, true);
    if (!other || other == &session) other = sessionTo(instance, session.m_discriminator, false);
    instance.offerSession(&session, other == &session ? nullptr : other, session.m_peerAddress);
    session.releaseUse();
    // Letting go of the temporary use may have closed the session if nobody took it, so the state
    // is tested again before any keying is sent.
    if (session.m_state == RtmfpSession::kHelloSent) {
        session.m_state = RtmfpSession::kInitiatorKeying;
        session.startKeyingSender();
    }
    finish(instance, context);
}

bool Handshake::onInitiatorKeying(RtmfpInstance& instance, const InitiatorKeying& keying, const uint8_t* body,
                                  uint32_t length, const ReceivedPacket& packet) {
    CryptoAdapter& adapter = instance.adapter();
    Certificate* certificate = adapter.decodeCertificate(keying.certificate.bytes, keying.certificate.length);
    if (!certificate) return false;
    // A peer that shows this endpoint's own certificate is a reflection.
    if (adapter.compareWithOwn(certificate) == 0) {
        adapter.releaseCertificate(certificate);
        return false;
    }
    // A session already registered at this address leaves three outcomes. An exact repeat is
    // answered from the stored chunk, and a different certificate is dropped. The same certificate
    // with new keying goes on, but the old session is closed only in makeResponderSession, after
    // the signature has been verified, so an unverified chunk cannot end it.
    if (RtmfpSession* known = sessionAt(instance, *packet.source)) {
        if (answerRepeatedKeying(*known, keying.sessionId, keying.component.bytes, keying.component.length,
                                 *certificate) ||
            !CryptoAdapter::sameCertificate(known->m_peerCertificate, certificate)) {
            adapter.releaseCertificate(certificate);
            return true;
        }
    }
    Adopted<HandshakeContext> context(
        new HandshakeContext(adapter, nullptr, *packet.source, packet.interfaceId));
    context->certificate = certificate;
    context->peerSessionId = keying.sessionId;
    // The whole body is copied below, and this length marks how much of it the signature covers.
    context->signedLength = keying.signedLength;
    if (!context->peerComponent.append(keying.component.bytes, keying.component.length) ||
        !context->keying.append(body, length) ||
        !context->signature.append(keying.signature.bytes, keying.signature.length))
        return false;
    instance.postEvent(kCheckInitiatorKeying, context.get(), true);
    return true;
}

void Handshake::checkInitiatorKeying(RtmfpInstance& instance, HandshakeContext& context) {
    CryptoAdapter& adapter = instance.adapter();
    // No session exists yet at this stage. The certificate and signature come first in the chain,
    // so a responder component is created only for a peer that passed both.
    if (instance.isClosing() || !adapter.validateCertificate(*context.certificate) ||
        !adapter.verifySignature(context.keying.bytes(), context.signedLength, context.signature.bytes(),
                                 context.signature.length(), *context.certificate) ||
        !adapter.createResponderComponent(*context.certificate, context.peerComponent.bytes(),
                                          context.peerComponent.length(), context.crypto,
                                          context.ownComponent)) {
        finish(instance, context);
        return;
    }
    postStep(instance, kMakeResponderSession, context);
}

// Settles repeated keyings and simultaneous opens, then makes the responder's session.
void Handshake::makeResponderSession(RtmfpInstance& instance, HandshakeContext& context) {
    CryptoAdapter& adapter = instance.adapter();
    if (instance.isClosing()) {
        finish(instance, context);
        return;
    }
    // The check made on arrival is repeated because another context may have created the session
    // in the meantime. Two copies of one keying can both pass onInitiatorKeying; the first makes
    // the session and the second is recognised here.
    if (RtmfpSession* known = sessionAt(instance, *context.address)) {
        if (answerRepeatedKeying(*known, context.peerSessionId, context.peerComponent.bytes(),
                                 context.peerComponent.length(), *context.certificate) ||
            !CryptoAdapter::sameCertificate(known->m_peerCertificate, context.certificate)) {
            finish(instance, context);
            return;
        }
        // The same peer keys again: it lost the session this side still has.
        known->close(RtmfpSession::kCloseAbort);
    }
    // Held by reference because it is used again further down, after the new session has been
    // opened and offered.
    Adopted<RtmfpSession> competing(retain(competingInitiator(instance, *context.address)));
    // Both ends may be opening towards each other. A result of 1 or more lets the incoming keying
    // win; 0 or less drops it and leaves the own attempt to finish. This needs compareWithOwn to
    // give opposite signs at the two ends, or both would yield or both would go on.
    if (competing.get() && adapter.compareWithOwn(context.certificate) < 1) {
        finish(instance, context);
        return;
    }
    Adopted<RtmfpSession> made(RtmfpSession::create(instance));
    RtmfpSession* session = made.get();
    if (!session || session->m_state != RtmfpSession::kNew) {
        finish(instance, context);
        return;
    }
    context.session = retain(session);
    // The peer's identity, address, components and key state are all in place before open() and
    // offerSession, so whoever receives the session finds it filled in.
    adapter.peerIdDiscriminator(*context.certificate, session->m_discriminator);
    session->m_peerSessionId = context.peerSessionId;
    session->m_peerAddress->copyFrom(context.address);
    session->m_interfaceId = context.interfaceId;
    copyInto(session->m_ownComponent, context.ownComponent);
    copyInto(session->m_peerComponent, context.peerComponent);
    session->m_peerCertificate = context.certificate;
    context.certificate = nullptr;
    session->m_crypto = context.crypto;
    context.crypto = nullptr;
    session->open();
    instance.offerSession(session, nullptr, session->m_peerAddress);
    // An address alone does not show that the competing attempt leads to the same peer. It is
    // closed only once it is in keying, where it has a peer certificate to compare; one still
    // waiting for a hello carries on.
    if (competing.get() && competing->m_state == RtmfpSession::kInitiatorKeying &&
        CryptoAdapter::sameCertificate(competing->m_peerCertificate, session->m_peerCertificate))
        competing->close(RtmfpSession::kCloseAbort);
    postStep(instance, kBuildResponderKeying, context);
}

// Own session ID and the counted responder component, signed together with the
// initiator's component.
void Handshake::buildResponderKeying(RtmfpInstance& instance, HandshakeContext& context) {
    RtmfpSession& session = *context.session;
    DataBuffer body, signed_, signature;
    // The initiator's component is signed but not sent, since the initiator holds it already. The
    // order, body first and then component, must match how checkResponderKeying puts the two
    // together.
    if (!appendSessionId(session.m_sessionId, body) ||
        !appendCounted({session.m_ownComponent.bytes(), session.m_ownComponent.length()}, body) ||
        !signed_.appendBuffer(&body) || !signed_.appendBuffer(&session.m_peerComponent) ||
        !instance.adapter().sign(signed_.bytes(), signed_.length(), signature) ||
        !body.appendBuffer(&signature) || !copyInto(context.keying, body)) {
        finish(instance, context);
        return;
    }
    postStep(instance, kSendResponderKeying, context);
}

void Handshake::sendResponderKeying(RtmfpInstance& instance, HandshakeContext& context) {
    RtmfpSession& session = *context.session;
    // Storing the chunk in the session is what lets answerRepeatedKeying send it again later.
    // Nothing is sent if the session has left kOpen since it was made.
    if (session.m_state == RtmfpSession::kOpen && copyInto(session.m_keyingChunk, context.keying))
        instance.startupEndpoint().queueChunk(
            kChunkResponderKeying, session.m_keyingChunk.bytes(), session.m_keyingChunk.length(), nullptr,
            session.m_peerSessionId, session.m_interfaceId, *session.m_peerAddress, true);
    finish(instance, context);
}

bool Handshake::onResponderKeying(RtmfpSession& session, const uint8_t* body, uint32_t length,
                                  const ReceivedPacket& packet) {
    // Chunks that come at the wrong time or from another address return true and are ignored;
    // false is kept for those that fail to parse, carry session ID 0 or cannot be copied.
    if (session.m_state != RtmfpSession::kInitiatorKeying ||
        !(session.m_flags & RtmfpSession::kFlagKeyingAcceptable) || !session.cameFromPeer(packet))
        return true;
    ResponderKeying keying;
    if (!parseResponderKeying(body, length, keying) || !keying.sessionId) return false;
    // Cleared before the check is queued, so that a second keying, or a cookie change, is ignored
    // while this one is being verified.
    session.m_flags &= ~RtmfpSession::kFlagKeyingAcceptable;
    session.m_peerSessionId = keying.sessionId;
    RtmfpInstance& instance = session.m_instance;
    Adopted<HandshakeContext> context(
        new HandshakeContext(instance.adapter(), &session, *packet.source, packet.interfaceId));
    // Only the signed part of the body is copied; the signature is kept apart from it.
    if (!context->keying.append(body, keying.signedLength) ||
        !context->peerComponent.append(keying.component.bytes, keying.component.length) ||
        !context->signature.append(keying.signature.bytes, keying.signature.length))
        return false;
    context->signedLength = keying.signedLength;
    instance.postEvent(kCheckResponderKeying, context.get(), true);
    return true;
}

void Handshake::checkResponderKeying(RtmfpInstance& instance, HandshakeContext& context) {
    RtmfpSession& session = *context.session;
    CryptoAdapter& adapter = instance.adapter();
    DataBuffer signedPart;
    // Rebuilds what the responder signed by putting the own component after the received part.
    // Keys are computed only once that signature holds against the certificate taken from the
    // hello, which ties the answer to the same peer.
    if (session.isTornDown() || session.m_state != RtmfpSession::kInitiatorKeying ||
        !session.m_peerCertificate || !signedPart.appendBuffer(&context.keying) ||
        !signedPart.appendBuffer(&session.m_ownComponent) ||
        !adapter.verifySignature(signedPart.bytes(), signedPart.length(), context.signature.bytes(),
                                 context.signature.length(), *session.m_peerCertificate) ||
        !adapter.computeInitiatorKeys(session.m_crypto, context.peerComponent.bytes(),
                                      context.peerComponent.length(), *session.m_peerCertificate)) {
        finish(instance, context);
        return;
    }
    postStep(instance, kOpenInitiatorSession, context);
}

void Handshake::openInitiatorSession(RtmfpInstance& instance, HandshakeContext& context) {
    RtmfpSession& session = *context.session;
    Adopted<RtmfpSession> keep(retain(&session));
    // The session may have closed since the check was queued; in that case the context is finished
    // without opening anything.
    if (!session.isTornDown() && session.m_state == RtmfpSession::kInitiatorKeying) {
        copyInto(session.m_peerComponent, context.peerComponent);
        session.open();
        instance.offerSession(&session, nullptr, session.m_peerAddress);
        session.replayKeptDatagrams();
    }
    finish(instance, context);
}

bool Handshake::onCookieChange(RtmfpSession& session, const uint8_t* body, uint32_t length,
                               const ReceivedPacket& packet) {
    // A cookie change is taken once per session, and only while a built keying chunk exists.
    // m_cookieChanged makes later ones count as handled without effect.
    if (session.m_state != RtmfpSession::kInitiatorKeying ||
        !(session.m_flags & RtmfpSession::kFlagKeyingAcceptable) || session.m_cookieChanged ||
        !session.m_keyingChunk.length() || !session.cameFromPeer(packet))
        return true;
    CookieChange change;
    if (!parseCookieChange(body, length, change)) return false;
    // The change must name the cookie this session actually used; one for any other cookie is
    // ignored.
    if (!session.m_cookie.equals(change.oldCookie.bytes, change.oldCookie.length)) return true;
    session.m_cookieChanged = true;
    // The empty chunk marks the old keying as void: rebuildInitiatorKeying goes ahead only while
    // it is empty.
    session.m_keyingChunk.setLength(0);
    session.m_cookie.setLength(0);
    if (!session.m_cookie.append(change.newCookie.bytes, change.newCookie.length)) return false;
    RtmfpInstance& instance = session.m_instance;
    Adopted<HandshakeContext> context(
        new HandshakeContext(instance.adapter(), &session, *packet.source, packet.interfaceId));
    instance.postEvent(kRebuildInitiatorKeying, context.get(), true);
    return true;
}

void Handshake::rebuildInitiatorKeying(RtmfpInstance& instance, HandshakeContext& context) {
    RtmfpSession& session = *context.session;
    // Signs again over the new cookie but reuses the session's own component, so the key state in
    // m_crypto still belongs to what is sent.
    if (session.isTornDown() || session.m_state != RtmfpSession::kInitiatorKeying ||
        session.m_keyingChunk.length() ||
        !signInitiatorKeying(instance.adapter(), session, session.m_ownComponent, context.keying)) {
        finish(instance, context);
        return;
    }
    postStep(instance, kRestartInitiatorKeying, context);
}

void Handshake::restartInitiatorKeying(RtmfpInstance& instance, HandshakeContext& context) {
    RtmfpSession& session = *context.session;
    // Fills the chunk that onCookieChange emptied before starting the sender again, since the
    // sender has nothing to send until then.
    if (!session.isTornDown() && session.m_state == RtmfpSession::kInitiatorKeying &&
        copyInto(session.m_keyingChunk, context.keying))
        session.startKeyingSender();
    finish(instance, context);
}

void Handshake::runStep(RtmfpInstance& instance, uint32_t step, HandshakeContext* context) {
    // Keeps the context alive to the end of the step, because finish takes it out of the
    // instance's pending events while the step is still using it.
    Adopted<HandshakeContext> keep(retain(context));
    // Every step but the responder's first names the session it works for.
    if (!context->session && step != kCheckInitiatorKeying && step != kMakeResponderSession) {
        finish(instance, *context);
        return;
    }
    switch (step) {
        case kBuildInitiatorKeying:
            return buildInitiatorKeying(instance, *context);
        case kStartInitiatorKeying:
            return startInitiatorKeying(instance, *context);
        case kCheckInitiatorKeying:
            return checkInitiatorKeying(instance, *context);
        case kMakeResponderSession:
            return makeResponderSession(instance, *context);
        case kBuildResponderKeying:
            return buildResponderKeying(instance, *context);
        case kSendResponderKeying:
            return sendResponderKeying(instance, *context);
        case kCheckResponderKeying:
            return checkResponderKeying(instance, *context);
        case kOpenInitiatorSession:
            return openInitiatorSession(instance, *context);
        case kRebuildInitiatorKeying:
            return rebuildInitiatorKeying(instance, *context);
        case kRestartInitiatorKeying:
            return restartInitiatorKeying(instance, *context);
        default:
            // An unknown step still finishes the context, which would otherwise stay among the
            // pending events.
            finish(instance, *context);
    }
}

}  // namespace net::p2p
