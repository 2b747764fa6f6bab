package com.corvane.videoengine;

/** The screen-picture source of camera mode 401: RGBA pictures from a thread of its own. */
public class ScreenCaptureImageActivity {
  // Test controls and what the engine asked.
  public static int intervalMs = 20;
  public static int parameterCalls = 0;
  public static int startCalls = 0;
  public static int stopCalls = 0;
  public static int lastFirst = 0;
  public static int lastSecond = 0;
  public static int lastFps = 0;

  private volatile boolean projecting = false;
  private Thread deliverer = null;

  public ScreenCaptureImageActivity() {}

  public void setScreenCapParameters(int first, int second, int fps) {
    parameterCalls++;
    lastFirst = first;
    lastSecond = second;
    lastFps = fps;
  }

  public void startProjection() {
    startCalls++;
    stopProjection();
    projecting = true;
    final int length = lastFirst * lastSecond * 4;
    deliverer = new Thread(() -> {
      for (int n = 0; projecting; n++) {
        deliver(n, length, length);
        try {
          Thread.sleep(intervalMs);
        } catch (InterruptedException e) {
          return;
        }
      }
    }, "ScreenCapImage");
    deliverer.start();
  }

  public void stopProjection() {
    stopCalls++;
    projecting = false;
    if (deliverer != null) {
      try {
        deliverer.join();
      } catch (InterruptedException e) {
        Thread.currentThread().interrupt();
      }
      deliverer = null;
    }
  }

  /** Hands a picture of the given array size to the engine, claiming length bytes. */
  public static void deliver(int n, int arraySize, int length) {
    provideScreenFrame(VideoCaptureAndroid.picture(n, arraySize), length);
  }

  static native void provideScreenFrame(byte[] data, int length);
}
