package com.corvane.videoengine;

/**
 * A Camera1 camera: while started, a thread of its own hands NV21 preview
 * pictures to the engine through the registered native, as a phone does.
 */
public class VideoCaptureAndroid {
  // Test controls: the answers of the Java side and the pace of its pictures.
  public static int startAnswer = 0;
  public static int stopAnswer = 0;
  public static int rotationAnswer = 0;
  public static int rateAnswer = 0;
  public static int flashAnswer = 0;
  public static boolean throwFromStart = false;
  public static int intervalMs = 20;
  // What the engine asked.
  public static int startCalls = 0;
  public static int stopCalls = 0;
  public static int rotationCalls = 0;
  public static int rateCalls = 0;
  public static int flashCalls = 0;
  public static int deleteCalls = 0;
  public static int lastWidth = 0;
  public static int lastHeight = 0;
  public static int lastFps = 0;
  public static int lastRawType = 0;
  public static int lastCameraMode = -1;
  public static int lastRotation = -1;
  public static int lastRate = -1;
  public static String lastDevice = null;
  public static VideoCaptureAndroid newest = null;

  private final long nativeContext;
  private volatile boolean capturing = false;
  private Thread deliverer = null;

  VideoCaptureAndroid(long nativeContext) {
    this.nativeContext = nativeContext;
  }

  /** What the device-information object's allocateCamera hands back. */
  public static VideoCaptureAndroid allocate(int id, long nativeContext, String deviceUniqueId) {
    lastDevice = deviceUniqueId;
    newest = new VideoCaptureAndroid(nativeContext);
    return newest;
  }

  public static void deleteVideoCaptureAndroid(VideoCaptureAndroid camera) {
    deleteCalls++;
    camera.stopDelivery();
  }

  public int startCapture(int width, int height, int fps, int rawType, int cameraMode) {
    startCalls++;
    lastWidth = width;
    lastHeight = height;
    lastFps = fps;
    lastRawType = rawType;
    lastCameraMode = cameraMode;
    if (throwFromStart) {
      throw new IllegalStateException("camera busy");
    }
    if (startAnswer == 0) {
      startDelivery(width, height);
    }
    return startAnswer;
  }

  public int stopCapture(int cameraMode) {
    stopCalls++;
    lastCameraMode = cameraMode;
    stopDelivery();
    return stopAnswer;
  }

  public int setPreviewRotation(int degrees, int cameraMode) {
    rotationCalls++;
    lastRotation = degrees;
    return rotationAnswer;
  }

  public int setCaptureEncoderRate(int bitsPerSecond) {
    rateCalls++;
    lastRate = bitsPerSecond;
    return rateAnswer;
  }

  public int openFlashLight(boolean on) {
    flashCalls++;
    return flashAnswer;
  }

  /** Byte k of NV21 picture n: the same formula the tests compute. */
  public static byte pictureByte(int n, int k) {
    return (byte) ((k * 7 + n * 13 + (k >> 9)) & 0xFF);
  }

  public static byte[] picture(int n, int length) {
    byte[] bytes = new byte[length];
    for (int k = 0; k < length; k++) {
      bytes[k] = pictureByte(n, k);
    }
    return bytes;
  }

  /** Hands a picture of the given array size to the engine, claiming length bytes. */
  public static void deliver(int n, int arraySize, int length, long nativeContext) {
    provideCameraFrame(picture(n, arraySize), length, nativeContext);
  }

  private void startDelivery(final int width, final int height) {
    stopDelivery();
    capturing = true;
    final int length = width * height * 3 / 2;
    deliverer = new Thread(() -> {
      for (int n = 0; capturing; n++) {
        deliver(n, length, length, nativeContext);
        try {
          Thread.sleep(intervalMs);
        } catch (InterruptedException e) {
          return;
        }
      }
    }, "Camera1Preview");
    deliverer.start();
  }

  private void stopDelivery() {
    capturing = false;
    if (deliverer != null) {
      try {
        deliverer.join();
      } catch (InterruptedException e) {
        Thread.currentThread().interrupt();
      }
      deliverer = null;
    }
  }

  static native void provideCameraFrame(byte[] data, int length, long nativeContext);
}
