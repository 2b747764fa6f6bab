// The hardware encoder adapter against the Java double of the phone's encoder
// on a real Java VM: the start and its arguments, raw and texture pictures,
// frames handed back by the double's own thread, and malformed or late frames.
#include <libyuv.h>

#include <climits>
#include <fstream>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "android_log_sink.h"
#include "corvane_platform.h"
#include "encoder_test_util.h"
#include "jvm_fixture.h"
#include "scratch_dir.h"
#include "tazor_mediacodec_java_encoder.h"
#include "test_support.h"
#include "trace_sink.h"
#include "video_capture_defines.h"

namespace {

using corvane_test::GetStaticInt;
using corvane_test::SetStaticInt;
using lvx_engine::EncodedImage;
using lvx_engine::RawImage;
using lvx_engine::TazorMediacodecJavaEncoder;
using lvx_engine::VideoCodec;
using lvx_engine::VideoFrameType;
using lvx_test::AndroidLog;

// Exercises the adapter from both ends: pictures go in through Encode and are looked up in static
// fields of the Java double, while encoded frames start at Deliver, cross a Java thread and the
// adapter, and end in Collector. The double's static fields serve both as script, holding the
// answers it gives, and as record, holding call counts and last arguments. The fixture binds the
// VM before an adapter starts and unbinds it after the adapter is deleted. Trace records are
// counted after Flush, Android log lines directly.
constexpr char kEncoder[] = "com/corvane/videoengine/TazorMediaCodecEncoder";

// The bytes are copied while the callback runs, so tests compare them and do not follow
// image.buffer after the adapter may have reused or dropped it.
struct Delivered {
  EncodedImage image;
  std::vector<uint8_t> bytes;
  bool nullInfo;
};

// The coding module's side: every frame handed back, with its bytes.
class Collector : public lvx_engine::EncodedImageCallback {
 public:
  int32_t Encoded(EncodedImage &image, const lvx_engine::CodecSpecificInfo *info,
                  const lvx_engine::RTPFragmentationHeader *fragmentation) override
  {
    // The pause comes before the lock is taken, so Frames() stays usable from the test thread
    // meanwhile. A promise can be fulfilled only once, so hold suits a test that delivers a single
    // frame.
    if (hold) {
      entered.set_value();
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    std::lock_guard<std::mutex> lock(mutex_);
    frames_.push_back({image, std::vector<uint8_t>(image.buffer, image.buffer + image.length),
                       info == nullptr && fragmentation == nullptr});
    return answer;
  }
  int32_t TranmistRawImage(const RawImage &) override
  {
    return 0;
  }
  int32_t IsRecordNeedIDR() override
  {
    return 0;
  }
  std::vector<Delivered> Frames()
  {
    // Returns a copy made under the lock, since frames arrive on a Java thread while the test
    // thread reads.
    std::lock_guard<std::mutex> lock(mutex_);
    return frames_;
  }
  // Handed back to the adapter as the result of Encoded; -1 makes it record a failed delivery.
  int32_t answer = 0;
  // Holds the Java thread inside Encoded a while, after telling entered.
  bool hold = false;
  std::promise<void> entered;

 private:
  std::mutex mutex_;
  std::vector<Delivered> frames_;
};

// Remembers the client that registers with it and answers 9, a value the tests can recognise when
// the adapter passes it on.
class FakeSource : public lvx_engine::SpecialSourceModule {
 public:
  explicit FakeSource(int type) : type_(type) {}
  int RegSpecialEncoder(void *client) override
  {
    client_ = client;
    return 9;
  }
  int GetSourceType() override
  {
    return type_;
  }
  void *client_ = nullptr;

 private:
  int type_;
};

// Type 2 reaches Java with the isH265 argument 0 and type 7 with 1. The rate 1500 and frame rate
// 25 are what later rate changes are compared with.
VideoCodec Codec(int type, uint16_t width, uint16_t height, uint32_t layerMode = 0)
{
  VideoCodec codec{};
  codec.codecType = static_cast<lvx_engine::VideoCodecType>(type);
  codec.width = width;
  codec.height = height;
  codec.startBitrate = 1500;
  codec.maxFramerate = 25;
  codec.codecSpecific.H264.profile = 100;
  codec.codecSpecific.H264.temporalLayerMode = layerMode;
  return codec;
}

// An I420 picture with distinct bytes in every plane.
std::vector<uint8_t> Picture(uint32_t w, uint32_t h, int n)
{
  // One full luma plane plus two quarter-size chroma planes: 64x48 gives 3072 + 768 + 768 = 4608
  // bytes. Width and height must be even for this to hold.
  std::vector<uint8_t> bytes(w * h * 3 / 2);
  for (size_t i = 0; i < bytes.size(); ++i) {
    // The i / w term adds one for each row, which helps to expose a wrong stride, and n makes
    // successive pictures differ.
    bytes[i] = static_cast<uint8_t>((i * 7 + n * 13 + i / w) & 0xFF);
  }
  return bytes;
}

// The image points into bytes without copying them, so the vector must outlive the image and must
// not be resized meanwhile.
RawImage Raw(std::vector<uint8_t> &bytes, uint32_t w, uint32_t h)
{
  RawImage image;
  image.width = w;
  image.height = h;
  image.buffer = bytes.data();
  image.length = static_cast<uint32_t>(bytes.size());
  image.size = image.length;
  // Wider than 32 bits on purpose: a timestamp cut short on its way to Java would come back as
  // 0x23456789.
  image.timeStamp = 0x123456789ULL;
  image.rotation = 90;
  return image;
}

std::vector<uint8_t> JavaBytes(const char *field)
{
  JNIEnv *env = corvane_test::Env();
  jclass cls = env->FindClass(kEncoder);
  jbyteArray array = static_cast<jbyteArray>(
      env->GetStaticObjectField(cls, env->GetStaticFieldID(cls, field, "[B")));
  std::vector<uint8_t> out;
  // A field still null in Java gives an empty vector, which fails a comparison instead of crashing
  // the test.
  if (array != nullptr) {
    out.resize(env->GetArrayLength(array));
    env->GetByteArrayRegion(array, 0, static_cast<jsize>(out.size()),
                            reinterpret_cast<jbyte *>(out.data()));
    env->DeleteLocalRef(array);
  }
  // Local references on an attached native thread are not freed when a C++ function returns, so
  // these helpers delete their own.
  env->DeleteLocalRef(cls);
  return out;
}

std::vector<int> JavaInts(const char *field)
{
  JNIEnv *env = corvane_test::Env();
  jclass cls = env->FindClass(kEncoder);
  jintArray array = static_cast<jintArray>(
      env->GetStaticObjectField(cls, env->GetStaticFieldID(cls, field, "[I")));
  // The field must already hold an array, so call this only after the Java method that records it
  // has run.
  std::vector<int> out(env->GetArrayLength(array));
  env->GetIntArrayRegion(array, 0, static_cast<jsize>(out.size()), out.data());
  env->DeleteLocalRef(array);
  env->DeleteLocalRef(cls);
  return out;
}

long long JavaLong(const char *field)
{
  JNIEnv *env = corvane_test::Env();
  jclass cls = env->FindClass(kEncoder);
  jlong value = env->GetStaticLongField(cls, env->GetStaticFieldID(cls, field, "J"));
  env->DeleteLocalRef(cls);
  return value;
}

void SetJavaBoolean(const char *field, bool value)
{
  JNIEnv *env = corvane_test::Env();
  jclass cls = env->FindClass(kEncoder);
  env->SetStaticBooleanField(cls, env->GetStaticFieldID(cls, field, "Z"), value);
  env->DeleteLocalRef(cls);
}

// Asks the newest Java encoder to hand frame back from a thread of its own,
// naming adapter (0: its own) and reporting length (kFrameLength: the frame's).
constexpr int kFrameLength = INT32_MIN;
void Deliver(const std::vector<uint8_t> &frame, int w, int h, bool key, long long ts,
             jlong adapter = 0, int length = kFrameLength)
{
  JNIEnv *env = corvane_test::Env();
  jclass cls = env->FindClass(kEncoder);
  jobject newest = env->GetStaticObjectField(
      cls,
      env->GetStaticFieldID(cls, "newest", "Lcom/corvane/videoengine/TazorMediaCodecEncoder;"));
  // A fatal assertion only returns from this function, which is why it must be void; the calling
  // test goes on.
  ASSERT_NE(newest, nullptr);
  jbyteArray bytes = env->NewByteArray(static_cast<jsize>(frame.size()));
  env->SetByteArrayRegion(bytes, 0, static_cast<jsize>(frame.size()),
                          reinterpret_cast<const jbyte *>(frame.data()));
  // Naming another address lets a test play a frame for something that is not a live adapter. With
  // 0 the frame goes to the handle Java recorded last.
  jlong named = adapter != 0 ? adapter : JavaLong("lastNativeAdapter");
  jmethodID deliverAs = env->GetMethodID(cls, "deliverAs", "(J[BIIIZJ)V");
  // The marker is INT32_MIN so that small negative lengths such as -1 stay available as malformed
  // input. Callers read the collector straight after this, so they rely on deliverAs returning
  // once the frame has been handed over.
  env->CallVoidMethod(newest, deliverAs, named, bytes, w, h,
                      length == kFrameLength ? static_cast<jint>(frame.size()) : length, key, ts);
  // A pending Java exception has to be cleared before ordinary JNI calls may go on, so it is first
  // recorded as a failure and then removed.
  EXPECT_FALSE(env->ExceptionCheck());
  env->ExceptionClear();
  env->DeleteLocalRef(bytes);
  env->DeleteLocalRef(newest);
  env->DeleteLocalRef(cls);
}

class HardwareEncoderTest : public lvx_test::TracedTest {
 protected:
  void SetUp() override
  {
    TracedTest::SetUp();
    ASSERT_NE(corvane_test::Jvm(), nullptr);
    // The version must be in place before SetJavaObjects, which binds nothing below 24.
    CorvanePlatform_SetProperty("ro.build.version.sdk", "29");
    CorvanePlatform_SetProperty("ro.board.platform", "kona");
    // Static Java fields keep their values from one test to the next in the same VM, so answers
    // and counters start again from zero.
    for (const char *field :
         {"initAnswer", "reinitAnswer", "onFrameAnswer", "eglAnswer", "constructed", "initCalls",
          "reinitCalls", "onFrameCalls", "onFrameAvailableCalls", "requestKeyFrameCalls",
          "setQpCalls", "setRateCalls", "uninitCalls", "eglCalls", "lastKeyRequest"}) {
      SetStaticInt(kEncoder, field, 0);
    }
    // This capacity, 1048576 bytes, is the upper bound for the length of a delivered frame; the
    // malformed frame test probes both sides of it.
    SetStaticInt(kEncoder, "streamCapacity", 1 << 20);
    SetJavaBoolean("usingGl", false);
    context_ = corvane_test::NewContext();
    ASSERT_NE(context_, nullptr);
    ASSERT_EQ(TazorMediacodecJavaEncoder::SetJavaObjects(corvane_test::Jvm(), context_), 0);
  }
  void TearDown() override
  {
    // The adapter goes while the VM is still bound. A test that deletes it earlier must set
    // encoder_ to null, or it would be deleted twice here.
    delete encoder_;
    EXPECT_EQ(TazorMediacodecJavaEncoder::SetJavaObjects(nullptr, nullptr), 0);
    corvane_test::Env()->DeleteGlobalRef(context_);
    CorvanePlatform_ClearProperties();
    TracedTest::TearDown();
  }
  // A started adapter of kind 1 reporting to collector_.
  TazorMediacodecJavaEncoder *Started(const VideoCodec &codec)
  {
    // The fixture owns the new adapter and deletes only the latest one, so call this at most once
    // in a test.
    encoder_ = new TazorMediacodecJavaEncoder(1);
    encoder_->RegisterEncodeCompleteCallback(&collector_);
    // ASSERT_EQ cannot be used in a function that returns a value, so a failed start is recorded
    // and the test continues.
    EXPECT_EQ(encoder_->InitEncode(&codec, 1, 1200, 0), 0);
    return encoder_;
  }
  int32_t EncodeRaw(std::vector<uint8_t> &bytes, uint32_t w, uint32_t h,
                    VideoFrameType kind = lvx_engine::kDeltaFrame)
  {
    RawImage image = Raw(bytes, w, h);
    return encoder_->Encode(image, nullptr, kind, 0);
  }
  int Java(const char *field)
  {
    return GetStaticInt(kEncoder, field);
  }

  jobject context_ = nullptr;
  TazorMediacodecJavaEncoder *encoder_ = nullptr;
  Collector collector_;
  AndroidLog log_;
};

TEST_F(HardwareEncoderTest, BeforeSdk24NothingIsBoundAndNoEncoderStarts)
{
  // SetUp has already bound the VM under version 29, so that binding must go before the old
  // version can show its effect.
  ASSERT_EQ(TazorMediacodecJavaEncoder::SetJavaObjects(nullptr, nullptr), 0);
  CorvanePlatform_SetProperty("ro.build.version.sdk", "23");
  // The call answers 0 although it binds nothing; the difference shows only in the log and in
  // later calls that find no VM.
  EXPECT_EQ(TazorMediacodecJavaEncoder::SetJavaObjects(corvane_test::Jvm(), context_), 0);
  EXPECT_EQ(log_.Count("version < 24"), 1);
  EXPECT_FALSE(TazorMediacodecJavaEncoder::SupportHwEncode(1));
  EXPECT_EQ(log_.Count("_jvm is null"), 1);
  encoder_ = new TazorMediacodecJavaEncoder(1);
  VideoCodec codec = Codec(2, 640, 480);
  EXPECT_EQ(encoder_->InitEncode(&codec, 1, 1200, 0), -1);
  EXPECT_EQ(Java("constructed"), 0);
  Flush();
  EXPECT_EQ(sink_.Count("version < 24", 1), 1);
  CorvanePlatform_SetProperty("ro.build.version.sdk", "29");
}

TEST_F(HardwareEncoderTest, InitPassesTheSettingsAndTheClampedLayerCount)
{
  // Layer mode 3 is cut to 1 in the kind 0 row, and mode 2 becomes 0 for type 7. The last figure
  // is 1 for MSMNILE and sdm710 and 0 for kona.
  struct Case {
    int type;
    uint32_t layerMode;
    const char *platform;
    int kind;
    std::vector<int> init;  // isH265, w, h, rate, fps, profile, layers, ltr, ltr mode, platform
  } cases[] = {
      {2, 0, "kona", 1, {0, 640, 480, 1500, 25, 100, 0, 0, 0, 0}},
      {2, 2, "MSMNILE", 1, {0, 640, 480, 1500, 25, 100, 2, 0, 0, 1}},
      {2, 3, "sdm710", 0, {0, 640, 480, 1500, 25, 100, 1, 0, 0, 1}},
      {7, 2, "kona", 1, {1, 640, 480, 1500, 25, 100, 0, 0, 0, 0}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.platform);
    CorvanePlatform_SetProperty("ro.board.platform", c.platform);
    // Each pass builds its own adapter, so the counter restarts to show that exactly one Java
    // encoder was made for it.
    SetStaticInt(kEncoder, "constructed", 0);
    TazorMediacodecJavaEncoder encoder(c.kind);
    VideoCodec codec = Codec(c.type, 640, 480, c.layerMode);
    ASSERT_EQ(encoder.InitEncode(&codec, 1, 1200, 0), 0);
    EXPECT_EQ(JavaInts("lastInit"), c.init);
    EXPECT_EQ(Java("constructed"), 1);
    EXPECT_EQ(Java("lastKind"), c.kind != 0 ? 7 : 1);
    // The adapter gives Java its own address as the handle, and frames coming back name their
    // adapter by that number.
    EXPECT_EQ(JavaLong("lastNativeAdapter"), reinterpret_cast<jlong>(&encoder));
  }
  EXPECT_EQ(log_.Count("Get suppMoreLTR flag: 0"), 4);
}

TEST_F(HardwareEncoderTest, ARefusedInitOrANullCodecStartsNothing)
{
  // Built by hand because Started expects the start to succeed.
  encoder_ = new TazorMediacodecJavaEncoder(1);
  EXPECT_EQ(encoder_->InitEncode(nullptr, 1, 1200, 0), -1);
  SetStaticInt(kEncoder, "initAnswer", 5);
  VideoCodec codec = Codec(2, 64, 48);
  EXPECT_EQ(encoder_->InitEncode(&codec, 1, 1200, 0), -1);
  std::vector<uint8_t> bytes = Picture(64, 48, 0);
  // With no running encoder, Encode still answers 0, so the untouched onFrame counter is what
  // shows that the picture was dropped.
  EXPECT_EQ(EncodeRaw(bytes, 64, 48), 0);
  EXPECT_EQ(Java("onFrameCalls"), 0);
  Flush();
  for (const char *text :
       {"codecSettings is NULL", "Call init method failed 5", "Start encode failed"}) {
    EXPECT_EQ(sink_.Count(text, 1), 1) << text;
  }
}

TEST_F(HardwareEncoderTest, RawPicturesReachJavaAsNv12)
{
  Started(Codec(2, 64, 48));
  std::vector<uint8_t> bytes = Picture(64, 48, 1);
  ASSERT_EQ(EncodeRaw(bytes, 64, 48), 0);
  std::vector<uint8_t> y(64 * 48), uv(64 * 48 / 2);
  // The U plane starts at byte 3072 and the V plane at 3072 * 5 / 4 = 3840, both with rows of 32
  // bytes. NV12 interleaves them into rows of 64, so the total stays 4608.
  libyuv::I420ToNV12(bytes.data(), 64, bytes.data() + 64 * 48, 32, bytes.data() + 64 * 48 * 5 / 4,
                     32, y.data(), 64, uv.data(), 64, 64, 48);
  EXPECT_EQ(JavaBytes("lastY"), y);
  EXPECT_EQ(JavaBytes("lastUv"), uv);
  EXPECT_EQ(Java("lastLength"), static_cast<int>(bytes.size()));
  EXPECT_EQ(JavaLong("lastTimeStamp"), 0x123456789LL);
  EXPECT_EQ(Java("reinitCalls"), 0);
}

TEST_F(HardwareEncoderTest, AKeyRequestStaysOwedUntilJavaTakesARawPicture)
{
  Started(Codec(2, 64, 48));
  std::vector<uint8_t> bytes = Picture(64, 48, 0);
  // Java refuses the first picture with -2, which Encode passes back, so the key request has not
  // been served yet.
  SetStaticInt(kEncoder, "onFrameAnswer", -2);
  EXPECT_EQ(EncodeRaw(bytes, 64, 48, lvx_engine::kKeyFrame), -2);
  EXPECT_EQ(Java("lastKeyRequest"), 1);
  SetStaticInt(kEncoder, "onFrameAnswer", 0);
  // This picture asks for a delta frame, yet Java still sees the owed key request. Only once Java
  // has answered 0 does the next picture go without it.
  EXPECT_EQ(EncodeRaw(bytes, 64, 48), 0);
  EXPECT_EQ(Java("lastKeyRequest"), 1);
  EXPECT_EQ(EncodeRaw(bytes, 64, 48), 0);
  EXPECT_EQ(Java("lastKeyRequest"), 0);
}

TEST_F(HardwareEncoderTest, ANewRawSizeReinitialisesFirstAndAFailedReinitStops)
{
  Started(Codec(2, 64, 48, 3));
  std::vector<uint8_t> bigger = Picture(128, 96, 0);
  ASSERT_EQ(EncodeRaw(bigger, 128, 96), 0);
  EXPECT_EQ(Java("reinitCalls"), 1);
  // The values follow the order of the first start with one more at the end, which is 0 here and 1
  // in texture mode. Layer mode 3 is cut to 2 for this kind 1 adapter.
  EXPECT_EQ(JavaInts("lastReinit"), (std::vector<int>{0, 128, 96, 1500, 25, 100, 2, 0, 0, 0, 0}));
  EXPECT_EQ(JavaBytes("lastY").size(), 128u * 96u);
  EXPECT_EQ(log_.Count("size change from 64x48 to 128x96"), 1);

  SetStaticInt(kEncoder, "reinitAnswer", 3);
  std::vector<uint8_t> smaller = Picture(64, 48, 0);
  // The failed reinit gives -1 and ends encoding, so the same picture sent again is dropped with
  // 0. The single onFrame call left is the 128x96 picture.
  EXPECT_EQ(EncodeRaw(smaller, 64, 48), -1);
  EXPECT_EQ(EncodeRaw(smaller, 64, 48), 0);
  EXPECT_EQ(Java("onFrameCalls"), 1);
  Flush();
  EXPECT_EQ(sink_.Count("Call reinit method failed, stop encoding 3", 1), 1);
}

TEST_F(HardwareEncoderTest, APictureShorterThanItsSizeIsRefused)
{
  Started(Codec(2, 64, 48));
  std::vector<uint8_t> bytes = Picture(64, 48, 0);
  RawImage image = Raw(bytes, 64, 48);
  // A 64x48 picture needs 4608 bytes, so 4607 is the largest length that must be refused.
  image.length -= 1;
  VideoFrameType kind = lvx_engine::kDeltaFrame;
  EXPECT_EQ(encoder_->Encode(image, nullptr, kind, 0), -4);
  image.buffer = nullptr;
  EXPECT_EQ(encoder_->Encode(image, nullptr, kind, 0), -4);
  // 65536 * 65536 is 2 to the power of 32, which wraps to 0 in 32-bit arithmetic; a size computed
  // that way would let these 4608 bytes pass.
  image = Raw(bytes, 65536, 65536);
  EXPECT_EQ(encoder_->Encode(image, nullptr, kind, 0), -4);
  EXPECT_EQ(Java("onFrameCalls"), 0);
}

TEST_F(HardwareEncoderTest, ATurnedPictureOnReinitInTextureModeIsNoChange)
{
  SetJavaBoolean("usingGl", true);
  Started(Codec(2, 1280, 720));
  VideoCodec turned = Codec(2, 720, 1280);
  // InitEncode on a running adapter acts as a change of settings. With swapped sides, 1280x720
  // against 720x1280, it counts as the same picture turned and Java is left alone.
  EXPECT_EQ(encoder_->InitEncode(&turned, 1, 1200, 0), 0);
  EXPECT_EQ(Java("reinitCalls"), 0);
  // Same shape but half the size, so this one is a real change and must reach Java.
  VideoCodec smaller = Codec(2, 640, 360);
  EXPECT_EQ(encoder_->InitEncode(&smaller, 1, 1200, 0), 0);
  EXPECT_EQ(Java("reinitCalls"), 1);
  EXPECT_EQ(JavaInts("lastReinit")[1], 640);
  EXPECT_EQ(JavaInts("lastReinit")[10], 1);
}

TEST_F(HardwareEncoderTest, TexturePicturesPassTheirIdAndAKeyRequestAsACall)
{
  SetJavaBoolean("usingGl", true);
  Started(Codec(2, 1280, 720));
  uint32_t texture = 4711;
  RawImage image;
  image.width = 1280;
  image.height = 720;
  // In texture mode the buffer holds the texture's number instead of pixels, so the length is 4
  // bytes and the raw size check cannot apply.
  image.buffer = reinterpret_cast<uint8_t *>(&texture);
  image.length = sizeof(texture);
  image.nativeHandle = 1;
  image.rotation = 270;
  image.timeStamp = 99;
  VideoFrameType kind = lvx_engine::kKeyFrame;
  EXPECT_EQ(encoder_->Encode(image, nullptr, kind, 0), 0);
  EXPECT_EQ(Java("requestKeyFrameCalls"), 1);
  EXPECT_EQ(JavaInts("lastTexture"), (std::vector<int>{4711, 1280, 720, 270}));
  EXPECT_EQ(JavaLong("lastTextureTimeStamp"), 99);
  kind = lvx_engine::kDeltaFrame;
  EXPECT_EQ(encoder_->Encode(image, nullptr, kind, 0), 0);
  // The count stays at 1 because the key request went out as a call of its own with the first
  // picture and is not repeated for the delta one.
  EXPECT_EQ(Java("requestKeyFrameCalls"), 1);
  EXPECT_EQ(Java("onFrameAvailableCalls"), 2);
  EXPECT_EQ(Java("reinitCalls"), 0);
}

TEST_F(HardwareEncoderTest, FramesComeBackOnTheJavaThreadWithTheirKindAndRotation)
{
  Started(Codec(2, 64, 48));
  std::vector<uint8_t> bytes = Picture(64, 48, 0);
  // Raw sets rotation 90 on this picture. Deliver passes no rotation, so the 90 found on the
  // frames below comes from what the adapter remembered.
  ASSERT_EQ(EncodeRaw(bytes, 64, 48), 0);
  const std::vector<uint8_t> key = {0, 0, 0, 1, 0x65, 1, 2, 3};
  const std::vector<uint8_t> delta = {0, 0, 0, 1, 0x41, 9};
  // The frame's timestamp keeps only the low 32 bits, so 0x100000005 arrives as 5.
  Deliver(key, 64, 48, true, 0x100000005LL);
  Deliver(delta, 32, 24, false, 6);
  std::vector<Delivered> frames = collector_.Frames();
  ASSERT_EQ(frames.size(), 2u);
  EXPECT_EQ(frames[0].image.frameType, lvx_engine::kKeyFrame);
  EXPECT_EQ(frames[1].image.frameType, lvx_engine::kReferenceFrame);
  EXPECT_EQ(frames[0].bytes, key);
  EXPECT_EQ(frames[1].bytes, delta);
  EXPECT_EQ(frames[0].image.timeStamp, 5u);
  EXPECT_EQ(frames[1].image.encodedWidth, 32u);
  EXPECT_EQ(frames[1].image.encodedHeight, 24u);
  for (const Delivered &f : frames) {
    EXPECT_EQ(f.image.rotation, 90);
    EXPECT_EQ(f.image.size, 0u);
    EXPECT_EQ(f.image.referenceFlag, 0);
    EXPECT_TRUE(f.nullInfo);
  }
  // Java's size is the adapter's now: a picture of it needs no reinit.
  std::vector<uint8_t> small = Picture(32, 24, 0);
  EXPECT_EQ(EncodeRaw(small, 32, 24), 0);
  EXPECT_EQ(Java("reinitCalls"), 0);
  collector_.answer = -1;
  Deliver(delta, 32, 24, false, 7);
  Flush();
  EXPECT_EQ(sink_.Count("Encoded failed.", 1), 1);
}

TEST_F(HardwareEncoderTest, MalformedOrLateFramesAreDroppedWithARecord)
{
  Started(Codec(2, 64, 48));
  const std::vector<uint8_t> frame = {0, 0, 0, 1, 0x65, 1};
  // Three reported lengths fall outside the buffer: -1, -5 and 1048577, one more than its
  // capacity. Each must leave a record and no frame.
  Deliver(frame, 64, 48, true, 1, 0, -1);
  Deliver(frame, 64, 48, true, 1, 0, -5);
  Deliver(frame, 64, 48, true, 1, 0, (1 << 20) + 1);
  // A valid address that belongs to no adapter: the handle must be checked against the live ones
  // before it is used as one.
  Deliver(frame, 64, 48, true, 1, reinterpret_cast<jlong>(&collector_));
  // The bound is inclusive: a length equal to the capacity is accepted, which makes this the only
  // one of the five frames to arrive.
  Deliver(frame, 64, 48, true, 1, 0, 1 << 20);
  EXPECT_EQ(collector_.Frames().size(), 1u);
  ASSERT_EQ(encoder_->Release(), 0);
  EXPECT_EQ(Java("uninitCalls"), 1);
  // The adapter is released but still exists, so this late frame gets a different record from the
  // one sent after the delete.
  Deliver(frame, 64, 48, true, 1);
  // Kept before the delete and passed explicitly, so the last frame names an adapter that is gone.
  // Together with the collector's address that makes two records for no live encoder.
  jlong gone = JavaLong("lastNativeAdapter");
  delete encoder_;
  encoder_ = nullptr;
  Deliver(frame, 64, 48, true, 1, gone);
  EXPECT_EQ(collector_.Frames().size(), 1u);
  Flush();
  EXPECT_EQ(sink_.Count("outside the stream buffer", 1), 3);
  EXPECT_EQ(sink_.Count("for no live encoder", 1), 2);
  EXPECT_EQ(sink_.Count("after Release", 1), 1);
}

TEST_F(HardwareEncoderTest, ReleaseWaitsForTheFrameInDelivery)
{
  Started(Codec(2, 64, 48));
  collector_.hold = true;
  std::future<void> entered = collector_.entered.get_future();
  const std::vector<uint8_t> frame = {0, 0, 0, 1, 0x65, 1};
  // Delivery needs a thread of its own, because it stays inside the collector while this thread
  // calls Release.
  std::thread output([&] {
    Deliver(frame, 64, 48, true, 1);
    // A native thread attached to the VM has to detach before it ends.
    corvane_test::Jvm()->DetachCurrentThread();
  });
  entered.wait();
  // The collector stores the frame only after its 200 ms pause, so finding it right after this
  // call shows that Release waited for the delivery.
  EXPECT_EQ(encoder_->Release(), 0);
  // The frame was complete before the stream buffer was dropped.
  EXPECT_EQ(collector_.Frames().size(), 1u);
  output.join();
}

// A frame's thread is detached again; a rate change leaves it attached.
TEST_F(HardwareEncoderTest, PicturesDetachTheirThreadAndSettersDoNot)
{
  Started(Codec(2, 64, 48));
  std::vector<uint8_t> bytes = Picture(64, 48, 0);
  auto attached = [] {
    JNIEnv *env = nullptr;
    // GetEnv reports whether the calling thread is attached without attaching it, so the probe
    // does not disturb what it measures.
    return corvane_test::Jvm()->GetEnv(reinterpret_cast<void **>(&env), JNI_VERSION_1_4) == JNI_OK;
  };
  // Both flags start at the value that fails the test, so a probe that never ran cannot pass.
  bool afterPicture = true;
  bool afterRates = false;
  // A fresh thread is needed because the test thread has already been using JNI in SetUp.
  std::thread caller([&] {
    EncodeRaw(bytes, 64, 48);
    afterPicture = attached();
    encoder_->SetRates(700, 20);
    afterRates = attached();
    corvane_test::Jvm()->DetachCurrentThread();
  });
  caller.join();
  EXPECT_FALSE(afterPicture);
  EXPECT_TRUE(afterRates);
  EXPECT_EQ(Java("onFrameCalls"), 1);
  EXPECT_EQ(Java("setRateCalls"), 1);
}

TEST_F(HardwareEncoderTest, ANonScreenSourceTellsJavaTheGlContextIsGone)
{
  CorvanePlatform_SetProperty("ro.board.platform", "sdm710");
  SetStaticInt(kEncoder, "eglAnswer", 7);
  Started(Codec(2, 64, 48));
  // The start on sdm710 has already made one EGL call, so the call for the null source below is
  // the second.
  EXPECT_EQ(Java("eglCalls"), 1);
  EXPECT_EQ(encoder_->RegSpecialSource(nullptr), 7);
  EXPECT_EQ(Java("eglCalls"), 2);
  EXPECT_EQ(Java("lastEglNull"), 1);
  EXPECT_EQ(Java("lastEglShared"), 0);
  FakeSource screen(1);
  // A source of type 1 is given a client and its own answer 9 comes back; Java hears nothing, so
  // the EGL count stays at 2.
  EXPECT_EQ(encoder_->RegSpecialSource(&screen), 9);
  EXPECT_NE(screen.client_, nullptr);
  EXPECT_EQ(Java("eglCalls"), 2);
}

TEST_F(HardwareEncoderTest, RatesAndQpReachJavaOnlyWhenTheyChange)
{
  Started(Codec(2, 64, 48));
  // These equal the rates given at the start, so nothing is sent on.
  EXPECT_EQ(encoder_->SetRates(1500, 25), 0);
  EXPECT_EQ(Java("setRateCalls"), 0);
  EXPECT_EQ(encoder_->SetRates(800, 15), 0);
  EXPECT_EQ(Java("setRateCalls"), 1);
  EXPECT_EQ(Java("lastBitRate"), 800);
  EXPECT_EQ(Java("lastFrameRate"), 15);
  EXPECT_EQ(encoder_->SetQp(40, 20), 0);
  EXPECT_EQ(Java("lastMaxQp"), 40);
  EXPECT_EQ(Java("lastMinQp"), 20);
  encoder_->Release();
  // After Release the setter still answers 0 but no longer reaches Java, and a second Release does
  // not run uninit again.
  EXPECT_EQ(encoder_->SetRates(500, 10), 0);
  EXPECT_EQ(Java("setRateCalls"), 1);
  EXPECT_EQ(encoder_->Release(), 0);
  EXPECT_EQ(Java("uninitCalls"), 1);
}

TEST_F(HardwareEncoderTest, StaticQueriesAskTheJavaClass)
{
  SetJavaBoolean("hwEncodeSupported", true);
  SetJavaBoolean("darvCodec", true);
  SetStaticInt(kEncoder, "displayWide", 2400);
  SetStaticInt(kEncoder, "displayNarrow", 1080);
  SetStaticInt(kEncoder, "lowBitRateAnswer", 3);
  EXPECT_TRUE(TazorMediacodecJavaEncoder::SupportHwEncode(2));
  EXPECT_EQ(Java("lastSupportKind"), 2);
  EXPECT_TRUE(TazorMediacodecJavaEncoder::IsDarvCodec());
  int first = 0, second = 0;
  EXPECT_EQ(TazorMediacodecJavaEncoder::getDisplaySize(first, second), 0);
  EXPECT_EQ(first, 2400);
  EXPECT_EQ(second, 1080);
  EXPECT_EQ(TazorMediacodecJavaEncoder::SupportLowBitRateFeature(6), 3);
  EXPECT_EQ(Java("lastLowBitRateArg"), 6);
  // SetUp does not reset these two fields, so the test puts them back for those that follow.
  SetJavaBoolean("hwEncodeSupported", false);
  SetJavaBoolean("darvCodec", false);
}

TEST_F(HardwareEncoderTest, AnAcknowledgedLongTermFrameIsStoredAndMoreLtrReinitsOnce)
{
  Started(Codec(2, 64, 48));
  uint16_t out = 0xFFFF;
  EXPECT_EQ(encoder_->SetLongFramePOC(3000, 40, 1, 12, &out, 0), 0);
  EXPECT_EQ(out, 0);
  std::vector<uint8_t> bytes = Picture(64, 48, 0);
  EXPECT_EQ(EncodeRaw(bytes, 64, 48), 0);
  EXPECT_EQ(Java("reinitCalls"), 0);
  // The last argument now asks for more long-term references. The next picture triggers the
  // reinit, and the one after it must not trigger another.
  EXPECT_EQ(encoder_->SetLongFramePOC(3000, 40, 1, 12, &out, 1), 0);
  EXPECT_EQ(EncodeRaw(bytes, 64, 48), 0);
  EXPECT_EQ(EncodeRaw(bytes, 64, 48), 0);
  EXPECT_EQ(Java("reinitCalls"), 1);
  Flush();
  EXPECT_EQ(sink_.Count("set refFrameTS:3000,m_refSendIndex:-1, rtt:40, ltrfUse:1, lossRt:12, "
                        "useMoreLtr:0",
                        1),
            1);
}

// Frames our own encoder made travel through the Java double and come out as
// a stream that ffprobe reads: every frame, IDR first.
TEST_F(HardwareEncoderTest, EncodedStreamSurvivesTheRoundTrip)
{
  REQUIRE_TOOL("ffprobe");
  Started(Codec(2, 160, 96));
  xj264e_test::Callbacks cb;
  tagIXJ264E_INIT_PARAM init = xj264e_test::ValidInit(&cb, 160, 96);
  IXJ264E_HANDLE handle = nullptr;
  ASSERT_EQ(IXJ264E_Create(&handle, &init), IXJ264E_OK);
  tagIXJ264E_CTRL_PARAM ctrl = xj264e_test::ValidCtrl(160, 96);
  // The encoder is created, then given its control settings, and only then fed pictures.
  ASSERT_EQ(IXJ264E_Control(handle, IXJ264E_CMD_SET, &ctrl), IXJ264E_OK);
  const int kFrames = 6;
  for (int n = 0; n < kFrames; ++n) {
    std::vector<uint8_t> picture = Picture(160, 96, n);
    tagIXJ264E_IN_ARGS in{};
    in.pY = picture.data();
    in.pU = picture.data() + 160 * 96;
    in.pV = picture.data() + 160 * 96 * 5 / 4;
    in.iLTRFIdxArray[0] = -1;
    tagIXJ264E_OUT_ARGS out{};
    // The callbacks add to this list during Encode, so clearing it keeps NAL units of earlier
    // pictures out of this frame.
    cb.nals.clear();
    ASSERT_EQ(IXJ264E_Encode(handle, &in, &out), IXJ264E_OK);
    std::vector<uint8_t> frame;
    for (const xj264e_test::NalCopy &nal : cb.nals) {
      frame.insert(frame.end(), nal.bytes.begin(), nal.bytes.end());
    }
    Deliver(frame, 160, 96, out.eFrmType == IXJ264E_FRAME_IDR, n * 3600);
  }
  IXJ264E_Delete(handle);
  corvane_test::ScratchDir dir;
  std::ofstream file(dir.File("hw.264"), std::ios::binary);
  std::vector<Delivered> frames = collector_.Frames();
  ASSERT_EQ(frames.size(), static_cast<size_t>(kFrames));
  EXPECT_EQ(frames[0].image.frameType, lvx_engine::kKeyFrame);
  for (const Delivered &f : frames) {
    file.write(reinterpret_cast<const char *>(f.bytes.data()),
               static_cast<std::streamsize>(f.bytes.size()));
  }
  // Closing writes out what is still buffered; ffprobe opens the file by name and could otherwise
  // miss its end.
  file.close();
  std::string probe = corvane_test::Shell(
      "ffprobe -v error -count_frames -show_entries stream=width,height,nb_read_frames -of "
      "csv=p=0 " +
      dir.File("hw.264"));
  // With -count_frames ffprobe decodes the stream and counts what it gets, so the expected line is
  // 160,96,6 only if all six frames survived.
  EXPECT_EQ(probe, "160,96," + std::to_string(kFrames) + "\n");
}

}  // namespace
