#include "tazor_mediacodec_java_encoder.h"

#include <stdlib.h>
#include <strings.h>
#include <sys/system_properties.h>

#include "aligned_malloc.h"
#include "trace.h"
#include "checked_string.h"
#include "clock.h"
#include "critical_section_scoped.h"
#include "jni_env_scope.h"
#include "live_module_registry.h"
#include "video_capture_defines.h"

// Trace records of the adapter carry id -1.

namespace lvx_engine {

namespace {

const char kEncoderClass[] = "com/corvane/videoengine/TazorMediaCodecEncoder";
// Must match both the Java declaration and the argument order in StartJava: seven ints, a boolean,
// an int and a boolean. The variadic JNI call does not check its arguments against this string.
const char kInitSignature[] = "(IIIIIIIZIZ)I";
// The Java reinit takes the init arguments and the texture-input flag.
const char kReinitSignature[] = "(IIIIIIIZIZZ)I";
const int32_t kMinSdk = 24;
const size_t kPropertySize = 92;
const int64_t kAckRefreshWindowMs = 1000;
const jint kLtrFrameNum = 10;

using Live = LiveModuleRegistry<TazorMediacodecJavaEncoder>;

// The first J is the adapter's address, which StartJava gave to the Java constructor; then come
// width, height, length, the key-frame flag and the timestamp.
const JNINativeMethod kNatives[] = {
    {const_cast<char *>("procEncodedStream"), const_cast<char *>("(JIIIZJ)V"),
     reinterpret_cast<void *>(&TazorMediacodecJavaEncoder::NativeProcEncodedStream)},
};

int64_t NowMs()
{
  return Clock::Get().RealTimeMs();
}

// A property that does not exist leaves an empty string. For the SDK version atoi then gives 0,
// which counts as too old.
void ReadProperty(const char *name, char (&value)[kPropertySize])
{
  memset_s(value, sizeof(value), 0, sizeof(value));
  __system_property_get(name, value);
}

jboolean Flag(uint32_t value)
{
  return value != 0 ? JNI_TRUE : JNI_FALSE;
}

}  // namespace

JavaVM *TazorMediacodecJavaEncoder::_jvm = nullptr;
jobject TazorMediacodecJavaEncoder::_javaContext = nullptr;
jclass TazorMediacodecJavaEncoder::m_javaClass = nullptr;
int32_t TazorMediacodecJavaEncoder::m_osVersion = 0;

// Binds the class-wide JVM, context and encoder class, or releases them when javaVM is null. On a
// system below kMinSdk it returns 0 without binding anything; InitEncode is the call that then
// reports the failure.
int32_t TazorMediacodecJavaEncoder::SetJavaObjects(void *javaVM, void *javaContext)
{
  LVX_ANDROID_LOG_AT(kAndroidLogAlways, ANDROID_LOG_INFO, "Enter. javaVM=%p javaContext=%p", javaVM,
                     javaContext);
  char sdk[kPropertySize];
  ReadProperty("ro.build.version.sdk", sdk);
  m_osVersion = atoi(sdk);
  if (m_osVersion < kMinSdk) {
    LVX_ANDROID_LOG_AT(kAndroidLogAlways, ANDROID_LOG_ERROR, "version < %d", kMinSdk);
    return 0;
  }
  if (javaVM == nullptr && _jvm == nullptr) {
    return 0;
  }
  // A call that unbinds passes no VM, so the stored one is used to reach an environment in which
  // the old class reference can be deleted.
  JavaVM *vm = javaVM != nullptr ? static_cast<JavaVM *>(javaVM) : _jvm;
  JniEnvScope scope(vm);
  JNIEnv *env = scope.Env();
  if (env == nullptr) {
    LVX_ANDROID_LOG_AT(kAndroidLogAlways, ANDROID_LOG_ERROR, "Call GetEnv failed");
    LVX_ANDROID_LOG_AT(kAndroidLogAlways, ANDROID_LOG_ERROR, "Could not attach thread to JVM");
    _jvm = nullptr;
    return -1;
  }
  // A new binding replaces the old one.
  DeleteJniGlobal(env, m_javaClass);
  if (javaVM == nullptr) {
    _jvm = nullptr;
    _javaContext = nullptr;
    return 0;
  }
  _jvm = vm;
  _javaContext = static_cast<jobject>(javaContext);
  jclass local = JniFindClass(env, kEncoderClass);
  if (local == nullptr) {
    LVX_ANDROID_LOG_AT(kAndroidLogAlways, ANDROID_LOG_ERROR, "find class %s failed", kEncoderClass);
    _jvm = nullptr;
    return -1;
  }
  // The reference from the class lookup is local to this thread and call. The global one lets
  // later calls on other threads use the class.
  m_javaClass = static_cast<jclass>(env->NewGlobalRef(local));
  env->DeleteLocalRef(local);
  if (m_javaClass == nullptr) {
    LVX_ANDROID_LOG_AT(kAndroidLogAlways, ANDROID_LOG_ERROR, "NewGlobalRef class failed");
    _jvm = nullptr;
    return -1;
  }
  return 0;
}

bool TazorMediacodecJavaEncoder::IsDarvCodec()
{
  JniEnvScope scope(_jvm);
  JNIEnv *env = scope.Env();
  jmethodID method = QueryMethod(env, {__FUNCTION__, __LINE__, "isDarvCodec", "()Z", "", false});
  if (method == nullptr) {
    return false;
  }
  jboolean answer = env->CallStaticBooleanMethod(m_javaClass, method);
  return !JavaCallFailed(env) && answer == JNI_TRUE;
}

bool TazorMediacodecJavaEncoder::SupportHwEncode(int kind)
{
  JniEnvScope scope(_jvm);
  JNIEnv *env = scope.Env();
  jmethodID method =
      QueryMethod(env, {__FUNCTION__, __LINE__, "supportHwEncode", "(I)Z", "", true});
  if (method == nullptr) {
    return false;
  }
  jboolean answer = env->CallStaticBooleanMethod(m_javaClass, method, kind);
  return !JavaCallFailed(env) && answer == JNI_TRUE;
}

// Asks the same Java method twice, with the flag true and then false. The outputs are written only
// after both calls have succeeded, so a failure leaves the caller's values untouched.
int32_t TazorMediacodecJavaEncoder::getDisplaySize(int &first, int &second)
{
  JniEnvScope scope(_jvm);
  JNIEnv *env = scope.Env();
  jmethodID method = QueryMethod(env, {__FUNCTION__, __LINE__, "getDisplay",
                                       "(Landroid/content/Context;Z)I", "#LOWBITRATE ", true});
  if (method == nullptr) {
    return -1;
  }
  jint wide = env->CallStaticIntMethod(m_javaClass, method, _javaContext, JNI_TRUE);
  if (JavaCallFailed(env)) {
    return -1;
  }
  jint narrow = env->CallStaticIntMethod(m_javaClass, method, _javaContext, JNI_FALSE);
  if (JavaCallFailed(env)) {
    return -1;
  }
  first = wide;
  second = narrow;
  return 0;
}

int32_t TazorMediacodecJavaEncoder::SupportLowBitRateFeature(int value)
{
  JniEnvScope scope(_jvm);
  JNIEnv *env = scope.Env();
  jmethodID method = QueryMethod(
      env, {__FUNCTION__, __LINE__, "supportLowBitRateFeature", "(I)I", "#LOWBITRATE ", true});
  if (method == nullptr) {
    return 0;
  }
  jint answer = env->CallStaticIntMethod(m_javaClass, method, value);
  return JavaCallFailed(env) ? 0 : answer;
}

// Shared first step of the static queries: checks the VM, then the environment, then looks up the
// method, and returns null after logging the first failure. A missing VM is logged only if the
// query asks for it, and then without the prefix. The caller's function and line go into the
// record, so the log names the query and not this helper.
jmethodID TazorMediacodecJavaEncoder::QueryMethod(JNIEnv *env, const Query &query)
{
  const char *failure = nullptr;
  jmethodID method = nullptr;
  if (_jvm == nullptr) {
    failure = query.reportNoJvm ? "_jvm is null" : nullptr;
  } else if (env == nullptr) {
    failure = "Could not attach thread to JVM";
  } else {
    method = JniStaticMethod(env, m_javaClass, query.name, query.signature);
    failure = method == nullptr ? "GetMethodID failed" : nullptr;
  }
  if (failure != nullptr) {
    bool prefixed = strcmp(failure, "_jvm is null") != 0;
    LVX_ANDROID_LOG_AS(kAndroidLogAlways, ANDROID_LOG_ERROR, query.function, query.line, "%s%s",
                       prefixed ? query.prefix : "", failure);
  }
  return method;
}

// Registers the object last, so a frame that names it cannot be let in before its state is set up.
TazorMediacodecJavaEncoder::TazorMediacodecJavaEncoder(int32_t kind) : _javaEncoderKind(kind)
{
  LVX_ANDROID_LOG_AT(kAndroidLogAlways, ANDROID_LOG_INFO, "Enter  TazorMediacodecJavaEncoder");
  _createTimeMs = NowMs();
  ResetLtrState();
  Live::Add(this);
}

TazorMediacodecJavaEncoder::~TazorMediacodecJavaEncoder()
{
  LVX_ANDROID_LOG_AT(kAndroidLogAlways, ANDROID_LOG_INFO, "Enter.");
  // Waits for a frame in delivery; later frames naming this adapter are refused.
  Live::Remove(this);
  Release();
  AlignedFree(_chromaScratch);
  delete _outputLock;
}

// The first call copies the settings and starts the Java encoder. A call on a started encoder goes
// to Reinitialise and keeps the existing Java object.
int32_t TazorMediacodecJavaEncoder::InitEncode(const VideoCodec *codecSettings, int32_t, uint32_t,
                                               int32_t)
{
  if (m_osVersion < kMinSdk) {
    LVX_TRACE(kTraceError, -1, "version < %d", kMinSdk);
    return -1;
  }
  if (codecSettings == nullptr) {
    LVX_TRACE(kTraceError, -1, "codecSettings is NULL");
    return -1;
  }
  if (_started != 0) {
    Reinitialise(*codecSettings);
    return 0;
  }
  if (memcpy_s(&_codec, sizeof(_codec), codecSettings, sizeof(*codecSettings)) != 0) {
    LVX_TRACE(kTraceError, -1, "memcpy_s fails.");
    return -1;
  }
  char platform[kPropertySize];
  ReadProperty("ro.board.platform", platform);
  // Passed on to the Java init and reinit; the names are compared without regard to case.
  _platformFlag =
      strcasecmp(platform, "msmnile") == 0 || strcasecmp(platform, "sdm710") == 0 ? 1 : 0;
  if (Start() != 0) {
    LVX_TRACE(kTraceError, -1, "Start encode failed");
    return -1;
  }
  // Follows Start because RegSpecialSource hands out or calls the Java encoder, which does not
  // exist before. It repeats a registration that may have come too early to reach Java.
  if (strcmp(platform, "kona") != 0 && strcmp(platform, "msmnile") != 0) {
    RegSpecialSource(_specialSource);
  }
  return 0;
}

// Modes 0 to 2 pass through, and a higher one is replaced by the caller's value: mode 3 becomes 1
// in StartJava and 2 in CallReinit. Other codecs than hardware H.264 get 0.
uint32_t TazorMediacodecJavaEncoder::LayerCount(uint32_t aboveTwo) const
{
  if (_codec.codecType != kVideoCodecH264Hardware) {
    return 0;
  }
  uint32_t mode = _codec.codecSpecific.H264.temporalLayerMode;
  return mode > 2 ? aboveTwo : mode;
}

// Sets _started only after every required member is bound, since the other methods check that flag
// before they use the method IDs. After a failure, global references already made are dropped
// again.
int32_t TazorMediacodecJavaEncoder::Start()
{
  LVX_ANDROID_LOG_AT(kAndroidLogAlways, ANDROID_LOG_INFO, "Enter.");
  JniEnvScope scope(_jvm, true);
  JNIEnv *env = scope.Env();
  if (env == nullptr || m_javaClass == nullptr) {
    LVX_TRACE(kTraceError, -1, "Attach failed");
    return -1;
  }
  if (StartJava(env) != 0) {
    DropJavaObjects(env);
    return -1;
  }
  _started = 1;
  return 0;
}

int32_t TazorMediacodecJavaEncoder::StartJava(JNIEnv *env)
{
  jmethodID constructor = JniMethod(env, m_javaClass, "<init>", "(JI)V");
  jmethodID init = JniMethod(env, m_javaClass, "init", kInitSignature);
  if (constructor == nullptr || init == nullptr) {
    LVX_TRACE(kTraceError, -1, "Get init method failed");
    return -1;
  }
  // The adapter's own address travels to Java as a long and comes back as nativeAdapter with each
  // coded frame.
  jobject local = env->NewObject(m_javaClass, constructor, reinterpret_cast<jlong>(this),
                                 static_cast<jint>(_javaEncoderKind != 0 ? 7 : 1));
  if (JavaCallFailed(env) || local == nullptr) {
    LVX_TRACE(kTraceError, -1, "Get class object failed");
    return -1;
  }
  // The new Java object has not been told about long-term references yet; clearing the flag lets
  // UpdateKeyFrameBookkeeping enable them again.
  if (_codec.codecType == kVideoCodecH264Hardware) {
    _ltrActive = 0;
  }
  jint result = env->CallIntMethod(
      local, init, static_cast<jint>(_codec.codecType == kVideoCodecH265Second),
      static_cast<jint>(_codec.width), static_cast<jint>(_codec.height),
      static_cast<jint>(_codec.startBitrate), static_cast<jint>(_codec.maxFramerate),
      static_cast<jint>(_codec.codecSpecific.H264.profile), static_cast<jint>(LayerCount(1)),
      Flag(_ltrAllowed), static_cast<jint>(_ltrMode), Flag(_platformFlag));
  // After an exception the returned number means nothing, so it is replaced by a failure code.
  if (JavaCallFailed(env)) {
    result = -1;
  }
  if (result != 0) {
    LVX_TRACE(kTraceError, -1, "Call init method failed %d", result);
    env->DeleteLocalRef(local);
    return -1;
  }
  int32_t bound = BindJavaMembers(env, local);
  env->DeleteLocalRef(local);
  return bound;
}

// Collects what the later calls need from the Java object. A missing required member returns -1,
// and Start then drops the references made so far. The setQp method and the sSupportMoreLTRF field
// are optional, and binding goes on without them.
int32_t TazorMediacodecJavaEncoder::BindJavaMembers(JNIEnv *env, jobject local)
{
  jfieldID field = env->GetFieldID(m_javaClass, "streamBuffer", "Ljava/nio/ByteBuffer;");
  if (field == nullptr) {
    // A failed field lookup leaves a Java exception pending, and most JNI calls are not allowed
    // until it is cleared.
    env->ExceptionClear();
    LVX_TRACE(kTraceError, -1, "Get playBuffer field ID failed");
    return -1;
  }
  jobject buffer = env->GetObjectField(local, field);
  if (buffer == nullptr) {
    LVX_TRACE(kTraceError, -1, "Get playBuffer obj failed");
    return -1;
  }
  // Holds the Java buffer for as long as its raw address is in use; without a global reference the
  // collector could free the memory behind the address.
  _streamBuffer = env->NewGlobalRef(buffer);
  env->DeleteLocalRef(buffer);
  if (_streamBuffer == nullptr) {
    LVX_TRACE(kTraceError, -1, "Get out buffer NewGlobalRef failed");
    return -1;
  }
  _streamBufferAddress = static_cast<uint8_t *>(env->GetDirectBufferAddress(_streamBuffer));
  _streamBufferCapacity = env->GetDirectBufferCapacity(_streamBuffer);
  // JNI reports a null address or a capacity of -1 for a buffer that is not direct.
  // ProcEncodedStream relies on both values being valid.
  if (_streamBufferAddress == nullptr || _streamBufferCapacity < 0) {
    LVX_TRACE(kTraceError, -1, "Get direct buffer failed");
    return -1;
  }
  _markOrUseLtrFrameMethod = JniMethod(env, m_javaClass, "markoruseLTRFrame", "(ZZI)V");
  if (_markOrUseLtrFrameMethod == nullptr) {
    LVX_TRACE(kTraceError, -1, "Get MarkORUseLTRFMethodID method failed");
    return -1;
  }
  _setLtrfFrameNumMethod = JniMethod(env, m_javaClass, "setLTRFFrameNum", "(I)V");
  if (_setLtrfFrameNumMethod == nullptr) {
    LVX_TRACE(kTraceError, -1, "Get setLTRFFrameNumMethodID method failed");
    return -1;
  }
  if (env->RegisterNatives(m_javaClass, kNatives, 1) != 0) {
    env->ExceptionClear();
    LVX_TRACE(kTraceError, -1, "RegisterNatives NativeSetDecodedSize failed");
    return -1;
  }
  _onFrameMethod = JniMethod(env, m_javaClass, "onFrame", "([B[BIJI)I");
  if (_onFrameMethod == nullptr) {
    LVX_TRACE(kTraceError, -1, "Get onFrame method failed");
    return -1;
  }
  _onFrameAvailableMethod = JniMethod(env, m_javaClass, "onFrameAvailable", "(IIIIJ)V");
  if (_onFrameAvailableMethod == nullptr) {
    LVX_TRACE(kTraceError, -1, "Get onFrameAvailable method failed");
    return -1;
  }
  _setQpMethod = JniMethod(env, m_javaClass, "setQp", "(II)V");
  // SetQp tests the ID for null and does nothing in that case, so this failure is only logged.
  if (_setQpMethod == nullptr) {
    LVX_ANDROID_LOG_AT(kAndroidLogAlways, ANDROID_LOG_ERROR, "Get setQp method failed");
  }
  _setRateMethod = JniMethod(env, m_javaClass, "setRate", "(II)V");
  if (_setRateMethod == nullptr) {
    LVX_TRACE(kTraceError, -1, "Get setRate method failed");
    return -1;
  }
  _requestKeyFrameMethod = JniMethod(env, m_javaClass, "requestKeyFrame", "()V");
  if (_requestKeyFrameMethod == nullptr) {
    LVX_TRACE(kTraceError, -1, "Get requestKeyFrame method failed");
    return -1;
  }
  // StartJava deletes the local reference after this method, so calls from other threads and later
  // calls need the global one.
  _javaEncoder = env->NewGlobalRef(local);
  if (_javaEncoder == nullptr) {
    LVX_TRACE(kTraceError, -1, "New global ref failed");
    return -1;
  }
  jmethodID usingGl = JniMethod(env, m_javaClass, "isUsingGl", "()Z");
  if (usingGl == nullptr) {
    LVX_TRACE(kTraceError, -1, "Get isUsingGl method failed");
    return -1;
  }
  jboolean gl = env->CallBooleanMethod(_javaEncoder, usingGl);
  // The Java side decides the initial input kind. Encode compares each picture with this flag and
  // reinitialises when they differ.
  _textureInput = !JavaCallFailed(env) && gl == JNI_TRUE ? 1 : 0;
  jfieldID moreLtr = env->GetStaticFieldID(m_javaClass, "sSupportMoreLTRF", "I");
  if (moreLtr == nullptr) {
    env->ExceptionClear();
  } else {
    _supportMoreLtr = static_cast<uint8_t>(env->GetStaticIntField(m_javaClass, moreLtr));
    LVX_ANDROID_LOG_AT(kAndroidLogAlways, ANDROID_LOG_ERROR, "Get suppMoreLTR flag: %u",
                       _supportMoreLtr);
    _extraLtrSlots = 0;
  }
  return 0;
}

void TazorMediacodecJavaEncoder::DropJavaObjects(JNIEnv *env)
{
  CriticalSectionScoped lock(_outputLock);
  _streamBufferAddress = nullptr;
  _streamBufferCapacity = 0;
  DeleteJniGlobal(env, _streamBuffer);
  DeleteJniGlobal(env, _javaEncoder);
}

// Handles a new size for texture input only; for raw pictures Encode notices the change itself.
// Swapped sides count as the same size, so going from 1280 x 720 to 720 x 1280 keeps the encoder
// as it is.
int32_t TazorMediacodecJavaEncoder::Reinitialise(const VideoCodec &codec)
{
  if (_textureInput == 0) {
    return 0;
  }
  if ((codec.width == _codec.width && codec.height == _codec.height) ||
      (codec.width == _codec.height && codec.height == _codec.width)) {
    return 0;
  }
  _codec = codec;
  JniEnvScope scope(_jvm, true);
  if (scope.Env() == nullptr) {
    LVX_TRACE(kTraceError, -1, "Attach failed");
    return -1;
  }
  return CallReinit(scope.Env());
}

// Sends the current contents of _codec and the flags to the Java object, so the caller must update
// them first. A failure clears _started, and Encode then ignores pictures until a new start.
int32_t TazorMediacodecJavaEncoder::CallReinit(JNIEnv *env)
{
  jmethodID reinit = JniMethod(env, m_javaClass, "reinit", kReinitSignature);
  if (reinit == nullptr) {
    LVX_TRACE(kTraceError, -1, "Get reinit method failed");
    return -1;
  }
  jint result = env->CallIntMethod(
      _javaEncoder, reinit, static_cast<jint>(_codec.codecType == kVideoCodecH265Second),
      static_cast<jint>(_codec.width), static_cast<jint>(_codec.height),
      static_cast<jint>(_codec.startBitrate), static_cast<jint>(_codec.maxFramerate),
      static_cast<jint>(_codec.codecSpecific.H264.profile), static_cast<jint>(LayerCount(2)),
      Flag(_ltrAllowed), static_cast<jint>(_ltrMode), Flag(_platformFlag), Flag(_textureInput));
  if (JavaCallFailed(env)) {
    result = -1;
  }
  if (result != 0) {
    LVX_TRACE(kTraceError, -1, "Call reinit method failed, stop encoding %d", result);
    _started = 0;
    return -1;
  }
  // Widens the range of slots that SetLongFramePOC searches by five.
  if (_useMoreLtr == 1) {
    _extraLtrSlots = 5;
  }
  // Slots and indexes describe frames coded before the reinit, so acknowledgements for those must
  // no longer match.
  ResetLtrState();
  return 0;
}

// Puts every slot and the send index back to their empty state. The three times get one common
// value, so they start out equal.
void TazorMediacodecJavaEncoder::ResetLtrState()
{
  for (LtrSlot &slot : _ltrSlots) {
    slot = LtrSlot{0, -1, 0, {0, 0, 0}};
  }
  m_refSendIndex = -1;
  _framesSinceKey = 0;
  int64_t now = NowMs();
  _lastKeyTimeMs = now;
  _lastAckTimeMs = now;
  _refreshTimeMs = now;
}

// Routes a picture to the raw or the texture path, after a Java reinit if the input no longer fits
// the current setup. A picture that arrives before the start or has a zero side is ignored with 0.
// A key-frame wish is stored first and so outlives a picture that cannot be encoded.
int32_t TazorMediacodecJavaEncoder::Encode(const RawImage &inputImage, const CodecSpecificInfo *,
                                           VideoFrameType &frameType, int32_t)
{
  if (_started == 0) {
    return 0;
  }
  if (frameType == kKeyFrame) {
    _keyFrameRequest = 1;
  }
  if (inputImage.width == 0 || inputImage.height == 0) {
    return 0;
  }
  JniEnvScope scope(_jvm);
  JNIEnv *env = scope.Env();
  if (env == nullptr) {
    LVX_TRACE(kTraceError, -1, "Could not attach thread to JVM");
    return 0;
  }
  uint8_t texture = inputImage.nativeHandle != 0 ? 1 : 0;
  // Besides a switch between raw and texture input, the first picture after SetLongFramePOC asked
  // for more references also forces a reinit; _reinitDone keeps that from repeating with every
  // picture.
  bool reinit = texture != _textureInput || (_useMoreLtr == 1 && _reinitDone == 0);
  uint32_t oldWidth = _codec.width;
  uint32_t oldHeight = _codec.height;
  // Only raw pictures are compared by size here. A texture carries its size to Java with each
  // frame.
  if (texture == 0 && (inputImage.width != oldWidth || inputImage.height != oldHeight)) {
    _codec.width = static_cast<uint16_t>(inputImage.width);
    _codec.height = static_cast<uint16_t>(inputImage.height);
    reinit = true;
  }
  if (reinit) {
    LVX_ANDROID_LOG_AT(kAndroidLogAlways, ANDROID_LOG_INFO,
                       "size change from %dx%d to %dx%d, useMoreLtr %d", oldWidth, oldHeight,
                       inputImage.width, inputImage.height, _useMoreLtr);
    // Set before the call because CallReinit passes this flag to Java.
    _textureInput = texture;
    int32_t result = CallReinit(env);
    if (result != 0) {
      return result;
    }
    _reinitDone = 1;
  }
  return texture != 0 ? EncodeTexture(env, inputImage) : EncodeRaw(env, inputImage);
}

// Only ever grows the buffer, and does not keep the old contents, which MixUV overwrites for each
// picture. If the allocation fails the size becomes 0, so the next call tries again instead of
// using a null buffer.
bool TazorMediacodecJavaEncoder::GrowChromaScratch(uint32_t size)
{
  if (size <= _chromaScratchSize) {
    return true;
  }
  AlignedFree(_chromaScratch);
  _chromaScratch = static_cast<uint8_t *>(AlignedMalloc(size, 16));
  _chromaScratchSize = _chromaScratch != nullptr ? size : 0;
  return _chromaScratch != nullptr;
}

// Interleaves two planes into pairs: u0 v0 u1 v1 and so on. Here n counts the samples of one
// plane, so out needs 2 * n bytes.
void TazorMediacodecJavaEncoder::MixUV(const uint8_t *u, const uint8_t *v, uint8_t *out, uint32_t n)
{
  for (uint32_t i = 0; i < n; ++i) {
    out[2 * i] = u[i];
    out[2 * i + 1] = v[i];
  }
}

// Sends an I420 picture to Java as two arrays, the luma unchanged and the chroma interleaved.
// Returns -4 for a picture that does not fit its buffer, -1 for a failed allocation or a Java
// exception, and otherwise the answer of onFrame.
int32_t TazorMediacodecJavaEncoder::EncodeRaw(JNIEnv *env, const RawImage &image)
{
  // Multiplied in 64 bits so that huge sides cannot wrap round and pass the limit below. For 1280
  // x 720 this is 921600, and the picture must hold at least 1382400 bytes.
  uint64_t ySize64 = static_cast<uint64_t>(image.width) * image.height;
  // A picture must hold its three planes; larger than the widest picture
  // the coding module knows, it cannot go through a Java array either.
  if (image.buffer == nullptr || ySize64 > 0x10000000u || image.length < ySize64 * 3 / 2) {
    LVX_TRACE(kTraceError, -1, "picture %ux%u does not fit its %u bytes", image.width, image.height,
              image.length);
    return -4;
  }
  uint32_t ySize = static_cast<uint32_t>(ySize64);
  uint32_t uvSize = ySize / 2;
  if (!GrowChromaScratch(uvSize)) {
    LVX_TRACE(kTraceError, -1, "get y byte array failed");
    return -1;
  }
  const uint8_t *u = image.buffer + ySize;
  // Each chroma plane is a quarter of the luma size. At 1280 x 720 that is 230400 samples, with V
  // directly behind U, which gives 460800 interleaved bytes.
  MixUV(u, u + ySize / 4, _chromaScratch, ySize / 4);
  jbyteArray y = env->NewByteArray(static_cast<jsize>(ySize));
  // The second array is not requested if the first one failed, because an exception is then
  // already pending.
  jbyteArray uv = y == nullptr ? nullptr : env->NewByteArray(static_cast<jsize>(uvSize));
  if (y == nullptr || uv == nullptr) {
    env->ExceptionClear();
    if (y != nullptr) {
      env->DeleteLocalRef(y);
    }
    LVX_TRACE(kTraceError, -1, "get y byte array failed");
    return -1;
  }
  env->SetByteArrayRegion(y, 0, static_cast<jsize>(ySize),
                          reinterpret_cast<const jbyte *>(image.buffer));
  env->SetByteArrayRegion(uv, 0, static_cast<jsize>(uvSize),
                          reinterpret_cast<const jbyte *>(_chromaScratch));
  jint result =
      env->CallIntMethod(_javaEncoder, _onFrameMethod, y, uv, static_cast<jint>(image.length),
                         static_cast<jlong>(image.timeStamp), static_cast<jint>(_keyFrameRequest));
  if (JavaCallFailed(env)) {
    result = -1;
  }
  // The key-frame request is cleared only once Java has accepted the picture; after a failure the
  // next picture asks again. The rotation is kept because coded frames come back without one.
  if (result == 0) {
    _lastRotation = image.rotation;
    _keyFrameRequest = 0;
  }
  // Local references last until a native call returns to Java. On a native thread that stays
  // attached they would pile up with every picture.
  env->DeleteLocalRef(y);
  env->DeleteLocalRef(uv);
  return result;
}

// The picture buffer holds a 4-byte texture id instead of pixels. A key frame is requested through
// its own Java call beforehand, since onFrameAvailable has no argument for it.
int32_t TazorMediacodecJavaEncoder::EncodeTexture(JNIEnv *env, const RawImage &image)
{
  if (_keyFrameRequest != 0) {
    env->CallVoidMethod(_javaEncoder, _requestKeyFrameMethod);
    JavaCallFailed(env);
    _keyFrameRequest = 0;
  }
  uint32_t textureId = 0;
  if (image.buffer == nullptr || image.length < sizeof(textureId) ||
      memcpy_s(&textureId, sizeof(textureId), image.buffer, sizeof(textureId)) != 0) {
    LVX_TRACE(kTraceError, -1, "memcpy_s fails.");
    return -1;
  }
  env->CallVoidMethod(_javaEncoder, _onFrameAvailableMethod, static_cast<jint>(textureId),
                      static_cast<jint>(image.width), static_cast<jint>(image.height),
                      static_cast<jint>(image.rotation), static_cast<jlong>(image.timeStamp));
  JavaCallFailed(env);
  // The rotation went to Java with the texture, so the coded frame is labelled as not rotated.
  _lastRotation = 0;
  return 0;
}

// Entry point from Java. A frame can arrive after its adapter is gone, so the number is not used
// as a pointer directly: the lambda runs only for an adapter still in the registry, and otherwise
// the frame is logged and dropped.
void JNICALL TazorMediacodecJavaEncoder::NativeProcEncodedStream(JNIEnv *, jobject,
                                                                 jlong nativeAdapter, jint width,
                                                                 jint height, jint length,
                                                                 jboolean isKeyFrame,
                                                                 jlong timeStamp)
{
  bool live = Live::WithLive(nativeAdapter, [&](TazorMediacodecJavaEncoder *adapter) {
    adapter->ProcEncodedStream(width, height, length, isKeyFrame == JNI_TRUE, timeStamp);
  });
  if (!live) {
    LVX_TRACE(kTraceWarning, -1, "encoded frame for no live encoder dropped");
  }
}

void TazorMediacodecJavaEncoder::ProcEncodedStream(int width, int height, int length,
                                                   bool isKeyFrame, int64_t timeStamp)
{
  CriticalSectionScoped lock(_outputLock);
  if (_streamBufferAddress == nullptr) {
    LVX_TRACE(kTraceWarning, -1, "encoded frame after Release dropped");
    return;
  }
  if (length < 0 || length > _streamBufferCapacity) {
    LVX_TRACE(kTraceError, -1, "encoded length %d outside the stream buffer of %lld bytes", length,
              static_cast<long long>(_streamBufferCapacity));
    return;
  }
  uint32_t ts = static_cast<uint32_t>(timeStamp);
  _encodedImage.rotation = _lastRotation;
  _encodedImage.referenceFlag = 0;
  _encodedImage.encodedWidth = static_cast<uint32_t>(width);
  _encodedImage.encodedHeight = static_cast<uint32_t>(height);
  _codec.width = static_cast<uint16_t>(width);
  _codec.height = static_cast<uint16_t>(height);
  _encodedImage.timeStamp = ts;
  _encodedImage.frameType = isKeyFrame ? kKeyFrame : kReferenceFrame;
  _encodedImage.buffer = _streamBufferAddress;
  _encodedImage.length = static_cast<uint32_t>(length);
  _encodedImage.size = 0;
  UpdateKeyFrameBookkeeping(isKeyFrame, ts);
  _lastOutputTimeStamp = ts;
  _lastOutputKind = _encodedImage.frameType;
  if (_encodedCompleteCallback == nullptr) {
    return;
  }
  if (_encodedCompleteCallback->Encoded(_encodedImage, nullptr, nullptr) < 0) {
    LVX_TRACE(kTraceError, -1, "Encoded failed.");
  }
}

// Counts the frames since the last key frame and decides when long-term references are switched
// on.
void TazorMediacodecJavaEncoder::UpdateKeyFrameBookkeeping(bool isKeyFrame, uint32_t timeStamp)
{
  if (isKeyFrame) {
    _framesSinceKey = 0;
    _lastKeyTimeMs = NowMs();
    if (_ltrActive != 0) {
      _ltrMarkTimeStamp = timeStamp;
    }
  } else {
    ++_framesSinceKey;
  }
  _lastRefTime = timeStamp;
  // Waits for the first frame after a key frame: the key frame sets the count to 0, the next one
  // raises it to 1 and triggers EnableLtr. That sets _ltrActive, so the call is not repeated for
  // each frame.
  if (_ltrAllowed != 0 && _ltrActive == 0 && _codec.codecType == kVideoCodecH264Hardware &&
      _framesSinceKey >= 1) {
    EnableLtr();
  }
}

// Runs inside ProcEncodedStream with _outputLock held. It must not reach DropJavaObjects, which
// takes the same non-recursive mutex.
void TazorMediacodecJavaEncoder::EnableLtr()
{
  if (_started == 0) {
    return;
  }
  LVX_TRACE(kTraceInfo, -1, "come in tazor_encoder-> EnableH264CodecLTRParams!");
  LVX_TRACE(kTraceInfo, -1, "EnableH264CodecLTRParams,h264LTR:%d", 1);
  _ltrActive = 1;
  JniEnvScope scope(_jvm, true);
  if (scope.Env() == nullptr) {
    return;
  }
  scope.Env()->CallVoidMethod(_javaEncoder, _setLtrfFrameNumMethod, kLtrFrameNum);
  JavaCallFailed(scope.Env());
  if (!scope.Detach()) {
    LVX_TRACE(kTraceWarning, -1, "Could not detach thread from JVM");
  }
}

// Ignores its argument and uses the timestamp of the last coded frame as the last reference time.
void TazorMediacodecJavaEncoder::SetLongFrameParams(uint32_t)
{
  _lastRefTime = _lastOutputTimeStamp;
}

void TazorMediacodecJavaEncoder::MarkOrUseLTR(uint32_t, VideoFrameType &) {}

// Records the receiver's report about one frame, found by its timestamp, together with the network
// figures. The figures are stored even if no slot matches.
int32_t TazorMediacodecJavaEncoder::SetLongFramePOC(uint32_t refFrameTS, uint32_t rtt,
                                                    uint8_t ltrfUse, uint8_t lossRt, uint16_t *out,
                                                    uint8_t useMoreLtr)
{
  int64_t now = NowMs();
  int used = kLtrSlotsInUse + _extraLtrSlots;
  LtrSlot *acknowledged = nullptr;
  for (int i = 0; i < used; ++i) {
    LtrSlot &slot = _ltrSlots[i];
    if (slot.timeStamp != refFrameTS) {
      continue;
    }
    // The first report for a slot marks it and is processed below. A repeated one only moves the
    // refresh time, and only within 1000 ms of the last acknowledgement.
    if (slot.acknowledged == 0) {
      slot.acknowledged = 1;
      acknowledged = &slot;
    } else if (now - _lastAckTimeMs < kAckRefreshWindowMs) {
      _refreshTimeMs = now;
    }
  }
  _rtt = rtt;
  _ltrfUse = ltrfUse;
  _lossRt = lossRt;
  _useMoreLtr = useMoreLtr;
  if (out != nullptr) {
    *out = _refValue;
  }
  if (acknowledged != nullptr) {
    _lastAckTimeMs = now;
    _refreshTimeMs = now;
    m_refSendIndex = acknowledged->sendIndex;
    // Acknowledging a frame also settles the older ones that were sent. With slots at 100, 200 and
    // 300, a report for 200 marks 100 as well, while 300 keeps waiting.
    for (int i = 0; i < used; ++i) {
      if (_ltrSlots[i].timeStamp < refFrameTS && _ltrSlots[i].sendIndex != -1) {
        _ltrSlots[i].acknowledged = 1;
      }
    }
  }
  LVX_TRACE(kTraceInfo, -1,
            "set refFrameTS:%u,m_refSendIndex:%lld, rtt:%u, ltrfUse:%u, lossRt:%u, useMoreLtr:%u",
            refFrameTS, static_cast<long long>(m_refSendIndex), rtt, ltrfUse, lossRt, useMoreLtr);
  return 0;
}

// Clears _started first so that Encode, SetRates and SetQp turn away new work, then shuts the Java
// encoder down and drops its references. With no Java encoder it returns 0, so a second call, such
// as the one from the destructor, does no harm.
int32_t TazorMediacodecJavaEncoder::Release()
{
  LVX_ANDROID_LOG_AT(kAndroidLogAlways, ANDROID_LOG_INFO, "Enter.");
  _started = 0;
  if (_javaEncoder == nullptr) {
    return 0;
  }
  JniEnvScope scope(_jvm, true);
  JNIEnv *env = scope.Env();
  if (scope.Attached() || env == nullptr) {
    LVX_ANDROID_LOG_AT(kAndroidLogAlways, ANDROID_LOG_WARN, "First get env failed");
  }
  if (env == nullptr) {
    LVX_ANDROID_LOG_AT(kAndroidLogAlways, ANDROID_LOG_ERROR, "Attach thread to JVM failed");
    return -1;
  }
  jmethodID uninit = JniMethod(env, m_javaClass, "uninit", "()V");
  if (uninit == nullptr) {
    LVX_ANDROID_LOG_AT(kAndroidLogAlways, ANDROID_LOG_ERROR, "Get release method failed");
    return -1;
  }
  env->CallVoidMethod(_javaEncoder, uninit);
  JavaCallFailed(env);
  // Waits for a frame the Java thread is delivering from the stream buffer.
  DropJavaObjects(env);
  return 0;
}

int32_t TazorMediacodecJavaEncoder::RegisterEncodeCompleteCallback(EncodedImageCallback *callback)
{
  _encodedCompleteCallback = callback;
  return 0;
}

// Makes a Java call only if the bitrate or the frame rate differs from the stored pair. Before the
// start the values are not stored either, and InitEncode supplies them.
int32_t TazorMediacodecJavaEncoder::SetRates(uint32_t newBitRateKbit, uint32_t frameRate)
{
  if (_started == 0 ||
      (newBitRateKbit == _codec.startBitrate && frameRate == _codec.maxFramerate)) {
    return 0;
  }
  _codec.startBitrate = newBitRateKbit;
  _codec.maxFramerate = static_cast<uint8_t>(frameRate);
  LVX_TRACE(kTraceInfo, -1, "Encdoe SetRates: frameRate:%d, newBitRate: %d", frameRate,
            newBitRateKbit);
  JniEnvScope scope(_jvm, true);
  if (scope.Env() == nullptr) {
    LVX_ANDROID_LOG_AT(kAndroidLogAlways, ANDROID_LOG_ERROR, "Could not attach thread to JVM");
    return -1;
  }
  scope.Env()->CallVoidMethod(_javaEncoder, _setRateMethod, static_cast<jint>(newBitRateKbit),
                              static_cast<jint>(frameRate));
  JavaCallFailed(scope.Env());
  return 0;
}

// Returns 0 without acting when the Java class has no setQp method. The maximum goes first in the
// Java call.
int32_t TazorMediacodecJavaEncoder::SetQp(uint32_t maxQp, uint32_t minQp)
{
  LVX_ANDROID_LOG_AT(kAndroidLogAlways, ANDROID_LOG_INFO, "maxqp %u minqp %u", maxQp, minQp);
  if (_started == 0 || _setQpMethod == nullptr) {
    return 0;
  }
  JniEnvScope scope(_jvm, true);
  if (scope.Env() == nullptr) {
    LVX_ANDROID_LOG_AT(kAndroidLogAlways, ANDROID_LOG_ERROR, "Could not attach thread to JVM");
    return -1;
  }
  scope.Env()->CallVoidMethod(_javaEncoder, _setQpMethod, static_cast<jint>(maxQp),
                              static_cast<jint>(minQp));
  JavaCallFailed(scope.Env());
  return 0;
}

// Links a capture source with the Java encoder. A source of type 1 receives the Java encoder
// itself and switches the input to textures. For any other source, or none, Java is told that the
// EGL context is now null.
int32_t TazorMediacodecJavaEncoder::RegSpecialSource(SpecialSourceModule *source)
{
  _specialSource = source;
  LVX_ANDROID_LOG_AT(kAndroidLogAlways, ANDROID_LOG_INFO, "source %p", static_cast<void *>(source));
  if (source != nullptr && source->GetSourceType() == 1) {
    _textureInput = 1;
    return source->RegSpecialEncoder(_javaEncoder);
  }
  // Before the start there is no Java encoder to tell; the start tells it.
  if (_javaEncoder == nullptr) {
    return 0;
  }
  JniEnvScope scope(_jvm);
  JNIEnv *env = scope.Env();
  if (env == nullptr) {
    LVX_ANDROID_LOG_AT(kAndroidLogAlways, ANDROID_LOG_ERROR, "Could not attach thread to JVM");
    return 0;
  }
  jmethodID changed =
      JniMethod(env, m_javaClass, "onEglContextChanged", "(Landroid/opengl/EGLContext;Z)I");
  if (changed == nullptr) {
    LVX_ANDROID_LOG_AT(kAndroidLogAlways, ANDROID_LOG_ERROR,
                       "GetMethodID onEglContextChanged failed");
    return -1;
  }
  jint result = env->CallIntMethod(_javaEncoder, changed, nullptr, JNI_FALSE);
  return JavaCallFailed(env) ? -1 : result;
}

// Reset and the empty setters after it satisfy the encoder interface: they report success and
// change nothing.
int32_t TazorMediacodecJavaEncoder::Reset()
{
  return 0;
}

int32_t TazorMediacodecJavaEncoder::SetPacketLoss(uint32_t)
{
  return 0;
}

int32_t TazorMediacodecJavaEncoder::SetCabac(int32_t)
{
  return 0;
}

// Leaves the caller's structure untouched although it returns 0, so the caller must not expect
// filled-in values.
int32_t TazorMediacodecJavaEncoder::GetChrEncoderStatistics(LVX_V_ENC_CHR_ENCODE_STATISTICS *)
{
  return 0;
}

int32_t TazorMediacodecJavaEncoder::SetNextFrameRef(int16_t)
{
  return 0;
}

void TazorMediacodecJavaEncoder::RefFrameRequest(int16_t) {}

// Writes neither output; callers keep whatever values they passed in.
void TazorMediacodecJavaEncoder::GetiMotionState(double *, double *) {}

}  // namespace lvx_engine
