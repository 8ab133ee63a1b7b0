#include <gtest/gtest.h>
#include <gst/gst.h>

#include "platform/video_player.h"
#include "providers/display/advert_area.h"
#include "testlib/test_env.h"
#include "testlib/wait_for.h"

namespace {
// A short clip written by GStreamer itself, so the file is one the player can surely read.
bool writeClip(const QString& path) {
    gst_init(nullptr, nullptr);
    GError* error = nullptr;
    const QByteArray description =
        "videotestsrc num-buffers=6 ! video/x-raw,width=64,height=48,framerate=6/1 ! vp8enc ! webmmux ! "
        "filesink location=\"" + path.toUtf8() + "\"";
    GstElement* pipeline = gst_parse_launch(description.constData(), &error);
    if (error) {
        g_error_free(error);
        if (pipeline) gst_object_unref(pipeline);
        return false;
    }
    gst_element_set_state(pipeline, GST_STATE_PLAYING);
    GstBus* bus = gst_element_get_bus(pipeline);
    GstMessage* message = gst_bus_timed_pop_filtered(bus, 20 * GST_SECOND,
                                                     GstMessageType(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
    const bool done = message && GST_MESSAGE_TYPE(message) == GST_MESSAGE_EOS;
    if (message) gst_message_unref(message);
    gst_object_unref(bus);
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(pipeline);
    return done;
}
}  // namespace

// The real player on a one-second clip: the display reports the end once, not at every
// progress tick after it.
TEST(RealClipTest, AShortClipReportsItsEndOnce) {
    TestEnv env;
    VideoPlayerFactory::setInstance(nullptr);
    const QString clip = env.path("clip.webm");
    if (!writeClip(clip)) GTEST_SKIP() << "GStreamer cannot write a VP8 clip here";
    if (!VideoPlayerFactory::instance().create(clip)) GTEST_SKIP() << "no video elements: pictures only";

    AdvertArea area;
    area.setSwitchWaitMs(1);
    int completed = 0;
    QObject::connect(&area, &AdvertArea::adCompleted, [&] { ++completed; });
    runTask(area.updateAd(clip));
    ASSERT_TRUE(waitFor([&] { return completed > 0; }, 20000));
    processEvents(500);  // the player keeps reporting its position at the end
    EXPECT_EQ(completed, 1);
    runTask(area.updateAd(std::nullopt));  // the player goes before the area
}
