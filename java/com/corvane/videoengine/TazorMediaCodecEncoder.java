package com.corvane.videoengine;

import android.content.Context;
import android.opengl.EGLContext;
import java.nio.ByteBuffer;

/**
 * The phone's hardware encoder: takes NV12 pictures or texture ids and hands
 * every encoded frame back through the native procEncodedStream, from a
 * thread of its own, with the frame in streamBuffer.
 */
public class TazorMediaCodecEncoder {
  // Test controls: the answers of the Java side.
  public static int initAnswer = 0;
  public static int reinitAnswer = 0;
  public static int onFrameAnswer = 0;
  public static int eglAnswer = 0;
  public static boolean usingGl = false;
  public static boolean darvCodec = false;
  public static boolean hwEncodeSupported = false;
  public static int displayWide = 0;
  public static int displayNarrow = 0;
  public static int lowBitRateAnswer = 0;
  public static int streamCapacity = 1 << 20;
  public static int sSupportMoreLTRF = 0;
  // What the adapter asked.
  public static int constructed = 0;
  public static long lastNativeAdapter = 0;
  public static int lastKind = 0;
  public static int initCalls = 0;
  public static int[] lastInit = new int[10];
  public static int reinitCalls = 0;
  public static int[] lastReinit = new int[11];
  public static int onFrameCalls = 0;
  public static byte[] lastY = null;
  public static byte[] lastUv = null;
  public static int lastLength = 0;
  public static long lastTimeStamp = 0;
  public static int lastKeyRequest = 0;
  public static int onFrameAvailableCalls = 0;
  public static int[] lastTexture = new int[4];
  public static long lastTextureTimeStamp = 0;
  public static int requestKeyFrameCalls = 0;
  public static int setQpCalls = 0;
  public static int lastMaxQp = 0;
  public static int lastMinQp = 0;
  public static int setRateCalls = 0;
  public static int lastBitRate = 0;
  public static int lastFrameRate = 0;
  public static int setLtrfCalls = 0;
  public static int lastLtrfNum = 0;
  public static int uninitCalls = 0;
  public static int eglCalls = 0;
  public static int lastEglNull = -1;
  public static int lastEglShared = -1;
  public static int lastSupportKind = -1;
  public static int lastLowBitRateArg = -1;
  public static int displayCalls = 0;
  public static TazorMediaCodecEncoder newest = null;

  public ByteBuffer streamBuffer;
  private final long nativeAdapter;

  public TazorMediaCodecEncoder(long nativeAdapter, int kind) {
    this.nativeAdapter = nativeAdapter;
    lastNativeAdapter = nativeAdapter;
    lastKind = kind;
    constructed++;
    streamBuffer = ByteBuffer.allocateDirect(streamCapacity);
    newest = this;
  }

  private static int flag(boolean value) {
    return value ? 1 : 0;
  }

  public int init(int isH265, int width, int height, int bitRate, int frameRate, int profile,
      int layers, boolean ltrAllowed, int ltrMode, boolean platformFlag) {
    initCalls++;
    lastInit = new int[] {isH265, width, height, bitRate, frameRate, profile, layers,
        flag(ltrAllowed), ltrMode, flag(platformFlag)};
    return initAnswer;
  }

  public int reinit(int isH265, int width, int height, int bitRate, int frameRate, int profile,
      int layers, boolean ltrAllowed, int ltrMode, boolean platformFlag, boolean texture) {
    reinitCalls++;
    lastReinit = new int[] {isH265, width, height, bitRate, frameRate, profile, layers,
        flag(ltrAllowed), ltrMode, flag(platformFlag), flag(texture)};
    return reinitAnswer;
  }

  public void markoruseLTRFrame(boolean mark, boolean use, int index) {}

  public void setLTRFFrameNum(int num) {
    setLtrfCalls++;
    lastLtrfNum = num;
  }

  public int onFrame(byte[] y, byte[] uv, int length, long timeStamp, int keyRequest) {
    onFrameCalls++;
    lastY = y;
    lastUv = uv;
    lastLength = length;
    lastTimeStamp = timeStamp;
    lastKeyRequest = keyRequest;
    return onFrameAnswer;
  }

  public void onFrameAvailable(int texture, int width, int height, int rotation, long timeStamp) {
    onFrameAvailableCalls++;
    lastTexture = new int[] {texture, width, height, rotation};
    lastTextureTimeStamp = timeStamp;
  }

  public void setQp(int maxQp, int minQp) {
    setQpCalls++;
    lastMaxQp = maxQp;
    lastMinQp = minQp;
  }

  public void setRate(int bitRate, int frameRate) {
    setRateCalls++;
    lastBitRate = bitRate;
    lastFrameRate = frameRate;
  }

  public void requestKeyFrame() {
    requestKeyFrameCalls++;
  }

  public boolean isUsingGl() {
    return usingGl;
  }

  public void uninit() {
    uninitCalls++;
  }

  public int onEglContextChanged(EGLContext context, boolean shared) {
    eglCalls++;
    lastEglNull = context == null ? 1 : 0;
    lastEglShared = flag(shared);
    return eglAnswer;
  }

  public static boolean isDarvCodec() {
    return darvCodec;
  }

  public static boolean supportHwEncode(int kind) {
    lastSupportKind = kind;
    return hwEncodeSupported;
  }

  public static int getDisplay(Context context, boolean wide) {
    displayCalls++;
    return wide ? displayWide : displayNarrow;
  }

  public static int supportLowBitRateFeature(int value) {
    lastLowBitRateArg = value;
    return lowBitRateAnswer;
  }

  private native void procEncodedStream(long nativeAdapter, int width, int height, int length,
      boolean isKeyFrame, long timeStamp);

  /**
   * Puts frame into streamBuffer and hands it back from a new thread of the
   * codec, naming adapter as the native side; length is what the codec reports.
   */
  public void deliverAs(long adapter, byte[] frame, int width, int height, int length,
      boolean key, long timeStamp) throws InterruptedException {
    streamBuffer.clear();
    streamBuffer.put(frame, 0, Math.min(frame.length, streamBuffer.capacity()));
    Thread output = new Thread(
        () -> procEncodedStream(adapter, width, height, length, key, timeStamp),
        "MediaCodecOutput");
    output.start();
    output.join();
  }

  public void deliver(byte[] frame, int width, int height, boolean key, long timeStamp)
      throws InterruptedException {
    deliverAs(nativeAdapter, frame, width, height, frame.length, key, timeStamp);
  }
}
