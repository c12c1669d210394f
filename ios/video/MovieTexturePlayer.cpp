#include "ios/video/MovieTexturePlayer.h"

namespace ios {

MovieTexturePlayer::MovieTexturePlayer(IOSVideoTextureImpl& texture, coreplayer::CorePlayer* player)
    : m_texture(texture), m_reports(player) {}

MovieTexturePlayer::~MovieTexturePlayer() {
    stop(true);
}

// The texture plays whatever it was given; the stream learns of a URL it cannot play
// from the controller's report.
bool MovieTexturePlayer::play(const std::string& url, coreplayer::NetStreamCore& stream) {
    m_reports.setStream(&stream);
    m_texture.playMovie(url.c_str(), &m_reports);
    return true;
}

// With `destroy` the reports are cut first: the movie's stop is not told either.
void MovieTexturePlayer::stop(bool destroy) {
    if (destroy) m_reports.setStream(nullptr);
    m_texture.stopMovie();
}

}  // namespace ios
