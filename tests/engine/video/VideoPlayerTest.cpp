// A tiny video made here with libavcodec's MPEG-4 encoder (two red, two green, two blue pictures at
// 10 pictures a second) plays into a texture frame by frame, loops, copies into a render texture on
// the GL device, and bad files are refused with an error.

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../render/RenderFixture.h"
#include "engine/core/GameObject.h"
#include "engine/video/VideoPlayer.h"
#include "support/EngineFixture.h"
#include "support/TempDir.h"

using namespace kestrel;
using testing::HasSubstr;

namespace {

// Shared by the encoder and the pixel checks. It has to stay even, because the 4:2:0 chroma planes
// in WriteVideo are filled as kSize / 2 by kSize / 2 samples.
constexpr int kSize = 32;
constexpr int kFps = 10;
const Color32 kRed{220, 20, 20, 255}, kGreen{20, 220, 20, 255}, kBlue{20, 20, 220, 255};

// Writes one solid colour per picture into an AVI file; empty on success, else the reason.
std::string WriteVideo(const std::string& path, const std::vector<Color32>& pictures) {
    AVFormatContext* out = nullptr;
    if (avformat_alloc_output_context2(&out, nullptr, "avi", path.c_str()) < 0) return "no avi muxer";
    const AVCodec* mpeg4 = avcodec_find_encoder(AV_CODEC_ID_MPEG4);
    if (!mpeg4) return "no MPEG-4 encoder";
    AVStream* stream = avformat_new_stream(out, nullptr);
    AVCodecContext* c = avcodec_alloc_context3(mpeg4);
    c->width = c->height = kSize;
    c->pix_fmt = AV_PIX_FMT_YUV420P;
    c->time_base = {1, kFps};
    c->framerate = {kFps, 1};
    // Makes every picture a keyframe, so no colour is predicted from the picture before it. With
    // B-frames off as well, packets leave the encoder in display order.
    c->gop_size = 1;
    c->max_b_frames = 0;
    // Selects a constant quantiser instead of a target bit rate. global_quality is in lambda
    // units, hence the factor on quantiser 2.
    c->flags |= AV_CODEC_FLAG_QSCALE;
    c->global_quality = FF_QP2LAMBDA * 2;
    // Some containers want the codec headers once in the file header rather than in the stream;
    // the encoder has to know before it is opened.
    if (out->oformat->flags & AVFMT_GLOBALHEADER) c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    std::string error;
    // From here on a failure is recorded in error rather than returned, so the later steps are
    // skipped but the cleanup at the end still runs.
    if (avcodec_open2(c, mpeg4, nullptr) < 0) error = "encoder does not open";
    if (error.empty()) {
        avcodec_parameters_from_context(stream->codecpar, c);
        // Only a request: writing the header may replace the stream's time base, which is why
        // drain rescales each packet's timestamps.
        stream->time_base = c->time_base;
        if (avio_open(&out->pb, path.c_str(), AVIO_FLAG_WRITE) < 0 || avformat_write_header(out, nullptr) < 0)
            error = "cannot write " + path;
    }
    AVFrame* f = av_frame_alloc();
    AVPacket* p = av_packet_alloc();
    f->format = c->pix_fmt;
    f->width = f->height = kSize;
    av_frame_get_buffer(f, 0);
    // One frame sent can yield no packet or several, so this reads until the encoder has nothing
    // more to give. Writing a packet hands over its data and leaves p blank for reuse.
    auto drain = [&] {
        while (avcodec_receive_packet(c, p) == 0) {
            av_packet_rescale_ts(p, c->time_base, stream->time_base);
            p->stream_index = stream->index;
            av_interleaved_write_frame(out, p);
        }
    };
    for (size_t i = 0; error.empty() && i < pictures.size(); ++i) {
        const Color32 rgb = pictures[i];
        const double r = rgb.r, g = rgb.g, b = rgb.b;
        // RGB to limited-range BT.601 YUV. For kRed (220, 20, 20) this gives y = 16 + 68.5 = 84, u
        // = 128 - 29.6 = 98 and v = 128 + 87.8 = 215 after truncation.
        const int y = static_cast<int>(16 + (65.738 * r + 129.057 * g + 25.064 * b) / 256);
        const int u = static_cast<int>(128 + (-37.945 * r - 74.494 * g + 112.439 * b) / 256);
        const int v = static_cast<int>(128 + (112.439 * r - 94.154 * g - 18.285 * b) / 256);
        // The encoder may still hold a reference to the previous picture's buffer; this gives f
        // its own copy in that case before the planes are overwritten.
        av_frame_make_writable(f);
        for (int row = 0; row < kSize; ++row)
            for (int col = 0; col < kSize; ++col) {
                // Rows are linesize bytes apart, which can be more than kSize because of alignment
                // padding.
                f->data[0][row * f->linesize[0] + col] = static_cast<uint8_t>(y);
                if (row < kSize / 2 && col < kSize / 2) {
                    f->data[1][row * f->linesize[1] + col] = static_cast<uint8_t>(u);
                    f->data[2][row * f->linesize[2] + col] = static_cast<uint8_t>(v);
                }
            }
        // Counted in time_base units of 1 / kFps second, so picture 3 is shown at 0.3 s.
        f->pts = static_cast<int64_t>(i);
        if (avcodec_send_frame(c, f) < 0) error = "encoding failed";
        drain();
    }
    if (error.empty()) {
        // A null frame tells the encoder to flush what it still holds; those packets must be
        // written before the trailer.
        avcodec_send_frame(c, nullptr);
        drain();
        av_write_trailer(out);
    }
    av_frame_free(&f);
    av_packet_free(&p);
    avcodec_free_context(&c);
    if (out->pb) avio_closep(&out->pb);
    avformat_free_context(out);
    return error;
}

::testing::AssertionResult Near(Color32 a, Color32 b) {
    // The test colours use channel values 20 and 220, which lie 200 apart, so this tolerance
    // cannot confuse two of them. Alpha is not compared.
    const int tolerance = 40;  // lossy MPEG-4 and colour conversion both ways
    if (std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance &&
        std::abs(a.b - b.b) <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "(" << int(a.r) << ", " << int(a.g) << ", " << int(a.b) << ") is not near (" << int(b.r) << ", "
           << int(b.g) << ", " << int(b.b) << ")";
}

Color32 Centre(const VideoPlayer& player) {
    return player.texture()->GetPixel32(kSize / 2, kSize / 2);
}

std::string MakeVideo(testing_support::TempDir& dir) {
    const std::string path = (dir.path() / "rgb.avi").string();
    // Pictures 0 and 1 are red, 2 and 3 green, 4 and 5 blue; the frame numbers expected in the
    // tests follow from this order.
    const std::string error = WriteVideo(path, {kRed, kRed, kGreen, kGreen, kBlue, kBlue});
    EXPECT_EQ(error, "");
    return path;
}

class VideoPlayerTest : public testing_support::EngineTest {
protected:
    std::shared_ptr<VideoPlayer> MakePlayer(const std::string& url) {
        auto player = GameObject::Create("Screen")->AddComponent<VideoPlayer>();
        // Leaves Prepare and Play to the test; a test that wants automatic start sets it again
        // before the first frame runs.
        player->playOnAwake = false;
        player->SetUrl(url);
        return player;
    }
    testing_support::TempDir dir_;
};

TEST_F(VideoPlayerTest, PicturesArriveAtTheirTimesAndTheLastOneStays) {
    auto player = MakePlayer(MakeVideo(dir_));
    ASSERT_TRUE(player->Prepare());
    EXPECT_EQ(player->width(), kSize);
    EXPECT_EQ(player->height(), kSize);
    EXPECT_NEAR(player->frameRate(), kFps, 1e-6);
    // Prepare alone already shows the first picture, without starting playback.
    EXPECT_EQ(player->frame(), 0);
    EXPECT_TRUE(Near(Centre(*player), kRed));
    EXPECT_FALSE(player->isPlaying());

    player->Play();
    Frames(2, 0.1);  // 0.2 s played
    EXPECT_EQ(player->frame(), 2);
    EXPECT_NEAR(player->time(), 0.2, 1e-6);
    EXPECT_TRUE(Near(Centre(*player), kGreen));
    player->Pause();
    // 0.3 s pass while paused, yet the position must stay at picture 2.
    Frames(3, 0.1);
    EXPECT_EQ(player->frame(), 2);
    player->Play();
    // Playback resumes from 0.2 s and reaches 0.4 s, the first blue picture.
    Frames(2, 0.1);
    EXPECT_EQ(player->frame(), 4);
    EXPECT_TRUE(Near(Centre(*player), kBlue));
    Frames(3, 0.1);  // past the end
    EXPECT_FALSE(player->isPlaying());
    EXPECT_EQ(player->frame(), 5);
    EXPECT_TRUE(Near(Centre(*player), kBlue));
    EXPECT_TRUE(Logged(LogType::Error).empty());
}

TEST_F(VideoPlayerTest, ALoopingPlayerStartsAgain) {
    auto player = MakePlayer(MakeVideo(dir_));
    player->isLooping = true;
    player->playOnAwake = true;
    // A zero-length frame runs Start without advancing the video, so the next step counts from
    // time 0.
    Frames(1, 0.0);  // Start plays it
    ASSERT_TRUE(player->isPlaying());
    // Six pictures last 0.6 s, so this lands exactly on the wrap to picture 0.
    Frames(6, 0.1);  // past the last picture: back to the first
    EXPECT_TRUE(player->isPlaying());
    EXPECT_EQ(player->frame(), 0);
    EXPECT_TRUE(Near(Centre(*player), kRed));
    // Unlike pausing or reaching the end, Stop gives up the prepared state and the frame number
    // falls back to -1.
    player->Stop();
    EXPECT_FALSE(player->isPrepared());
    EXPECT_EQ(player->frame(), -1);
}

TEST_F(VideoPlayerTest, FilesThatAreNotVideosAreRefused) {
    dir_.Write("notes.avi", "this is not a video at all");
    const std::string cases[] = {(dir_.path() / "missing.avi").string(), (dir_.path() / "notes.avi").string(),
                                 "", "http://127.0.0.1:1/film.avi"};
    for (const std::string& url : cases) {
        SCOPED_TRACE(url);
        // Cleared for each case, so that entry 0 below is the error of this url and not of an
        // earlier one.
        log_.clear();
        auto player = MakePlayer(url);
        EXPECT_FALSE(player->Prepare());
        player->Play();
        EXPECT_FALSE(player->isPlaying());
        EXPECT_FALSE(player->isPrepared());
        EXPECT_EQ(player->texture() == nullptr, true);
        ASSERT_FALSE(Logged(LogType::Error).empty());
        EXPECT_THAT(Logged(LogType::Error)[0], HasSubstr("VideoPlayer \"" + url + "\""));
    }
}

class VideoPlayerGlTest : public render_test::GlTest {};

TEST_F(VideoPlayerGlTest, TheRenderTextureModeCopiesEachPicture) {
    testing_support::TempDir dir;
    auto player = GameObject::Create("Screen")->AddComponent<VideoPlayer>();
    player->playOnAwake = false;
    player->SetUrl(MakeVideo(dir));
    // Mode and target are set before Prepare because the first picture is expected in the target
    // as soon as Prepare returns.
    player->renderMode = VideoRenderMode::RenderTexture;
    player->targetTexture = std::make_shared<RenderTexture>(kSize, kSize, 0);
    ASSERT_TRUE(player->Prepare());
    // Row 16, column 16 of the row-by-row pixel list: 32 * 32 / 2 + 16 = 528.
    EXPECT_TRUE(Near(player->targetTexture->ReadPixels().at(kSize * kSize / 2 + kSize / 2), kRed));
    player->Play();
    Frames(4, 0.1);
    EXPECT_TRUE(Near(player->targetTexture->ReadPixels().at(kSize * kSize / 2 + kSize / 2), kBlue));
}

}  // namespace
