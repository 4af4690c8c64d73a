/*
 * Plays the video stream of a local file into a texture, decoding with FFmpeg. Prepare opens the
 * file into a Decoder, sizes the texture and shows the first picture; from then on Update adds the
 * frame time to clock_ and Advance decodes up to that time. Decoder owns the FFmpeg objects and
 * converts pictures to RGBA rows, which Show uploads. A non-null decoder_ is what prepared means,
 * and frame_ is -1 until a picture has been taken. Stop or a changed url drops the decoder, so the
 * next Play opens the file anew.
 */
#include "engine/video/VideoPlayer.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include <cmath>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "engine/assets/ComponentRegistry.h"
#include "engine/core/Log.h"
#include "engine/core/Serializer.h"
#include "engine/core/Time.h"
#include "engine/render/Graphics.h"

namespace kestrel {

namespace {

std::string AvText(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

}  // namespace

// One open file: its video stream's decoder and the conversion to RGBA.
struct VideoPlayer::Decoder {
    // These five are owned here and freed in the destructor. Each may still be null if Open
    // stopped early, which the FFmpeg free functions accept.
    AVFormatContext* format = nullptr;
    AVCodecContext* codec = nullptr;
    SwsContext* scale = nullptr;
    AVFrame* picture = nullptr;
    AVPacket* packet = nullptr;
    int stream = -1;
    // Seconds per timestamp unit of the stream.
    double timeBase = 0;
    // Pictures per second, 0 when unknown.
    double fps = 0;
    // Number of pictures the file states, 0 when it states none.
    long long count = 0;
    bool flushed = false;   // the end of the file was handed to the decoder
    // While this is set Next must not be called, because it would overwrite the waiting picture.
    bool pending = false;   // `picture` holds a decoded picture not yet shown
    bool ended = false;     // the last picture has been shown
    long long decoded = 0;  // pictures decoded since the start
    double shownTime = 0;
    std::vector<Color32> pixels;  // the latest picture due, as RGBA rows bottom-up

    ~Decoder() {
        sws_freeContext(scale);
        av_frame_free(&picture);
        av_packet_free(&packet);
        avcodec_free_context(&codec);
        avformat_close_input(&format);
    }

    bool Open(const std::string& path, std::string& error) {
        // Local files only: a url from a template never reaches the network or another protocol.
        AVDictionary* options = nullptr;
        av_dict_set(&options, "protocol_whitelist", "file", 0);
        int r = avformat_open_input(&format, path.c_str(), nullptr, &options);
        // avformat_open_input leaves the options it did not use in the dictionary, so it is freed
        // before the result is looked at, on success and failure alike.
        av_dict_free(&options);
        if (r < 0) {
            error = "cannot open: " + AvText(r);
            return false;
        }
        if ((r = avformat_find_stream_info(format, nullptr)) < 0) {
            error = "cannot read its streams: " + AvText(r);
            return false;
        }
        const AVCodec* decoderKind = nullptr;
        stream = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, &decoderKind, 0);
        if (stream < 0 || !decoderKind) {
            error = "no video stream it can decode";
            return false;
        }
        AVStream* s = format->streams[stream];
        codec = avcodec_alloc_context3(decoderKind);
        // A new codec context is blank; the stream's parameters must be copied in before the
        // decoder is opened.
        if (!codec || avcodec_parameters_to_context(codec, s->codecpar) < 0 ||
            (r = avcodec_open2(codec, decoderKind, nullptr)) < 0) {
            error = "cannot start its decoder";
            return false;
        }
        // These dimensions size the texture and the pixel buffer, so they are checked before
        // either exists.
        if (codec->width <= 0 || codec->height <= 0 || codec->width > Texture2D::kMaxSize ||
            codec->height > Texture2D::kMaxSize) {
            error = "unsound picture size " + std::to_string(codec->width) + " x " +
                    std::to_string(codec->height);
            return false;
        }
        timeBase = av_q2d(s->time_base);
        const AVRational rate = av_guess_frame_rate(format, s, nullptr);
        fps = rate.num > 0 && rate.den > 0 ? av_q2d(rate) : 0;
        count = s->nb_frames > 0 ? s->nb_frames : 0;
        picture = av_frame_alloc();
        packet = av_packet_alloc();
        if (!picture || !packet) {
            error = "out of memory";
            return false;
        }
        return true;
    }

    /// Decodes the next picture into `picture`: 1, 0 at the end, -1 on an error (in `error`).
    int Next(std::string& error) {
        // Pictures are taken out before more data goes in. One packet need not yield one picture,
        // so the loop feeds packets until a picture comes out or the stream ends.
        for (;;) {
            int r = avcodec_receive_frame(codec, picture);
            if (r == 0) {
                ++decoded;
                return 1;
            }
            if (r == AVERROR_EOF) return 0;
            if (r != AVERROR(EAGAIN)) {
                error = "decoding failed: " + AvText(r);
                return -1;
            }
            // The decoder asks for more input but the end was already handed over, so there is
            // nothing left to give.
            if (flushed) return 0;
            r = av_read_frame(format, packet);
            if (r < 0) {
                avcodec_send_packet(codec, nullptr);  // the end: let the decoder give what it holds
                flushed = true;
                continue;
            }
            // Packets of other streams, such as sound, are dropped; r then still holds the success
            // of the read.
            if (packet->stream_index == stream) r = avcodec_send_packet(codec, packet);
            // av_read_frame hands over a reference with each packet, so it is released whether or
            // not the packet was used.
            av_packet_unref(packet);
            if (r < 0 && r != AVERROR(EAGAIN)) {
                error = "decoding failed: " + AvText(r);
                return -1;
            }
        }
    }

    // Time in seconds from the start of the stream. A timestamp of 5000 with a start of 2000 and a
    // time base of 1/1000 gives 3.0. Without a timestamp the position is counted instead: the
    // third picture at 25 per second is at 2 / 25 = 0.08.
    double PictureTime() const {
        const int64_t pts = picture->best_effort_timestamp;
        if (pts != AV_NOPTS_VALUE) {
            const int64_t start = format->streams[stream]->start_time;
            return static_cast<double>(pts - (start != AV_NOPTS_VALUE ? start : 0)) * timeBase;
        }
        return fps > 0 ? static_cast<double>(decoded - 1) / fps : 0;
    }

    bool Rewind() {
        if (av_seek_frame(format, stream, 0, AVSEEK_FLAG_BACKWARD) < 0) return false;
        // Drops pictures held from before the seek and ends the draining state, without which the
        // decoder would go on reporting the end.
        avcodec_flush_buffers(codec);
        flushed = false;
        pending = false;
        ended = false;
        // PictureTime counts from this when timestamps are missing, so it restarts with the file.
        decoded = 0;
        return true;
    }

    void ToPixels(std::vector<Color32>& out) {
        const int w = codec->width, h = codec->height;
        // The context is reused while size and pixel format stay the same and rebuilt when they
        // change. The output keeps the codec's size, so a picture of another size is scaled to it.
        scale = sws_getCachedContext(scale, picture->width, picture->height,
                                     static_cast<AVPixelFormat>(picture->format), w, h, AV_PIX_FMT_RGBA,
                                     SWS_BILINEAR, nullptr, nullptr, nullptr);
        out.resize(static_cast<size_t>(w) * static_cast<size_t>(h));
        if (!scale) return;
        // The texture's rows run bottom-up: write the picture's top row last.
        uint8_t* last = reinterpret_cast<uint8_t*>(out.data()) + static_cast<size_t>(h - 1) * w * 4;
        uint8_t* planes[4] = {last, nullptr, nullptr, nullptr};
        int strides[4] = {-w * 4, 0, 0, 0};
        sws_scale(scale, picture->data, picture->linesize, 0, picture->height, planes, strides);
    }
};

// ToPixels has sws_scale write RGBA bytes straight into a vector of Color32, so padding would
// shift the pixels.
static_assert(sizeof(Color32) == 4, "Color32 is four bytes, red first");

// Both are defined here, where Decoder is a complete type and can be destroyed.
VideoPlayer::VideoPlayer() = default;
VideoPlayer::~VideoPlayer() = default;

void VideoPlayer::Serialize(Serializer& s) {
    Behaviour::Serialize(s);
    // Read into a copy, so that SetUrl below can compare it with the current url and stop playback
    // on a change.
    std::string url = url_;
    s.Field("url", url);
    s.Field("isLooping", isLooping);
    s.Field("playOnAwake", playOnAwake);
    // The three arrays run in parallel, and most holds the highest accepted value of each enum; a
    // new enum value needs its entry raised.
    int32_t modes[] = {static_cast<int32_t>(source), static_cast<int32_t>(renderMode),
                       static_cast<int32_t>(aspectRatio), static_cast<int32_t>(audioOutputMode)};
    const char* names[] = {"source", "renderMode", "aspectRatio", "audioOutputMode"};
    const int32_t most[] = {1, 4, 5, 3};
    for (int i = 0; i < 4; ++i)
        s.Field(names[i], modes[i]);
    if (!s.reading()) return;
    // All modes are checked before one is assigned, so a bad value leaves the modes and url as
    // they were, though isLooping and playOnAwake have been read by then. A renderMode of 5 throws
    // "VideoPlayer.renderMode must be 0 to 4, not 5".
    for (int i = 0; i < 4; ++i)
        if (modes[i] < 0 || modes[i] > most[i])
            throw std::invalid_argument(std::string("VideoPlayer.") + names[i] + " must be 0 to " +
                                        std::to_string(most[i]) + ", not " + std::to_string(modes[i]));
    source = static_cast<VideoSource>(modes[0]);
    renderMode = static_cast<VideoRenderMode>(modes[1]);
    aspectRatio = static_cast<VideoAspectRatio>(modes[2]);
    audioOutputMode = static_cast<VideoAudioOutputMode>(modes[3]);
    SetUrl(url);
}

void VideoPlayer::SetUrl(const std::string& url) {
    // Setting the same url again does not interrupt playback.
    if (url == url_) return;
    Stop();
    url_ = url;
}

bool VideoPlayer::Prepare() {
    // Already open: the position is kept and nothing is read again.
    if (decoder_) return true;
    const std::string what = "VideoPlayer \"" + url_ + "\"";
    if (source != VideoSource::Url) {
        Debug::LogError(what + ": only files named by url play (there are no video clips)");
        return false;
    }
    // Only a warning, given once per player; preparing goes on and the picture still reaches
    // texture.
    if (!warnedMode_ && renderMode != VideoRenderMode::RenderTexture &&
        renderMode != VideoRenderMode::APIOnly) {
        Debug::LogWarning(what +
                          ": the camera-plane and material-override modes are not drawn; the picture is in "
                          "texture only");
        warnedMode_ = true;
    }
    // A static initialiser runs once, which suits a log level that is global to FFmpeg.
    static const bool quiet = [] {
        av_log_set_level(AV_LOG_ERROR);  // failures are reported here, each with the file's name
        return true;
    }();
    (void)quiet;
    auto decoder = std::make_unique<Decoder>();
    std::string error;
    if (url_.empty()) {
        error = "no url";
    } else if (decoder->Open(url_, error)) {
        decoder_ = std::move(decoder);
        // A texture of the right size is kept, so those holding it go on seeing the picture after
        // a reopen. It must exist before Advance, whose Show writes into it.
        if (!texture_ || texture_->width() != decoder_->codec->width ||
            texture_->height() != decoder_->codec->height)
            texture_ = std::make_shared<Texture2D>(decoder_->codec->width, decoder_->codec->height);
        clock_ = 0;
        frame_ = -1;
        // Time 0 is enough to bring the first picture, whatever its timestamp; if frame_ is still
        // -1 afterwards, none could be decoded.
        Advance(0);
        if (frame_ >= 0) return true;
        error = "it holds no picture";
    }
    Debug::LogError(what + ": " + error);
    decoder_.reset();
    playing_ = false;
    return false;
}

// Takes in all pictures due at `until` seconds and returns true while playback should go on, false
// at the end or on an error. Needs a non-null decoder_. With pictures at 0.04, 0.08 and 0.12 and
// until at 0.1, the second is shown and the third stays pending for a later call.
bool VideoPlayer::Advance(double until) {
    // At 25 pictures per second a last picture shown at 3.96 holds until 4.0; with an unknown rate
    // it has no duration of its own.
    Decoder& d = *decoder_;
    // The last picture stays for its own duration before the video counts as ended.
    auto lastStays = [&] { return until + 1e-6 < d.shownTime + (d.fps > 0 ? 1.0 / d.fps : 0.0); };
    // Every picture due is converted (the decoder reuses its frame), but only the last is uploaded.
    bool fresh = false;
    auto decode = [&] {
        for (;;) {
            if (d.ended) return lastStays();
            if (!d.pending) {
                std::string error;
                const int r = d.Next(error);
                if (r < 0) {
                    Debug::LogError("VideoPlayer \"" + url_ + "\": " + error);
                    return false;
                }
                if (r == 0) {
                    d.ended = true;
                    continue;
                }
                d.pending = true;
            }
            const double at = d.PictureTime();
            // The first picture is taken even when its time lies ahead, so there is something to
            // show at once. The small margin absorbs rounding in the summed clock.
            if (frame_ >= 0 && at > until + 1e-6) return true;
            d.shownTime = at;
            d.pending = false;
            // Pictures passed over within one call count too, so frame_ follows the position in
            // the file and not the number of uploads.
            ++frame_;
            d.ToPixels(d.pixels);
            fresh = true;
        }
    };
    const bool more = decode();
    if (fresh) Show();
    return more;
}

void VideoPlayer::Show() {
    texture_->SetPixels32(decoder_->pixels);
    texture_->Apply(false);
    // The copy is extra: the picture is in texture_ in each mode, and without a target or a device
    // only the copy is left out.
    if (renderMode == VideoRenderMode::RenderTexture && targetTexture && Graphics::hasDevice())
        Debug::Guarded([&] { Graphics::Blit(texture_, targetTexture); }, "a video picture's copy");
}

void VideoPlayer::Play() {
    if (!decoder_ && !Prepare()) return;
    playing_ = true;
}

// Decoder and clock stay, so Play resumes at the same place.
void VideoPlayer::Pause() {
    playing_ = false;
}

// texture_ is not cleared and keeps the last picture.
void VideoPlayer::Stop() {
    playing_ = false;
    decoder_.reset();
    clock_ = 0;
    frame_ = -1;
}

bool VideoPlayer::isPrepared() const {
    return decoder_ != nullptr;
}

// Time of the picture on show, which can lie slightly behind the playback clock.
double VideoPlayer::time() const {
    return decoder_ ? decoder_->shownTime : 0;
}

long long VideoPlayer::frameCount() const {
    return decoder_ ? decoder_->count : 0;
}

double VideoPlayer::frameRate() const {
    return decoder_ ? decoder_->fps : 0;
}

int VideoPlayer::width() const {
    return decoder_ ? decoder_->codec->width : 0;
}

int VideoPlayer::height() const {
    return decoder_ ? decoder_->codec->height : 0;
}

void VideoPlayer::Start() {
    // An empty url is skipped quietly here, while an explicit Play would log an error.
    if (playOnAwake && !url_.empty()) Play();
}

void VideoPlayer::Update() {
    if (!playing_ || !decoder_) return;
    // Time is added only while playing, so a pause leaves no gap to catch up.
    clock_ += Time::deltaTime;
    if (Advance(clock_)) return;
    if (!decoder_) return;
    // If rewinding fails, looping ends like a normal finish.
    if (isLooping && decoder_->Rewind()) {
        clock_ = 0;
        // With -1 the first picture is accepted again regardless of its time, so the loop restarts
        // within this same update.
        frame_ = -1;
        Advance(0);
    } else {
        playing_ = false;  // the last picture stays
    }
}

void RegisterVideoComponents() {
    ComponentRegistry::Register<VideoPlayer>("VideoPlayer");
}

}  // namespace kestrel
