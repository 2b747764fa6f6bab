package com.corvane.videoengine;

import android.content.Context;
import java.nio.ByteBuffer;

/**
 * Screen projection: while projecting, a thread of its own hands RGBA pictures
 * (or texture ids) to the engine through the registered natives, as a phone does.
 */
public class QuenraCaptureScreen {
  // Test controls: the answers of the Java side and the shape of its pictures.
  public static int initAnswer = 0;
  public static int startAnswer = 0;
  public static int stopAnswer = 0;
  public static int eglAnswer = 0;
  public static boolean throwFromStart = false;
  public static boolean autoDeliver = true;
  public static int pixelStride = 4;
  public static int rowPadding = 0;
  public static int intervalMs = 20;
  // What the engine asked.
  public static int constructed = 0;
  public static int startCalls = 0;
  public static int stopCalls = 0;
  public static int releaseCalls = 0;
  public static int eglCalls = 0;
  public static int lastWidth = 0;
  public static int lastHeight = 0;
  public static int lastUnaligned = -1;
  public static int deliverTexture = -1;
  public static QuenraCaptureScreen newest = null;

  private final long nativeContext;
  private boolean texture = false;
  private volatile boolean projecting = false;
  private Thread deliverer = null;

  public QuenraCaptureScreen(long nativeContext, Context context) {
    this.nativeContext = nativeContext;
    constructed++;
    newest = this;
  }

  public void setDeliverFrameType(boolean texture) {
    this.texture = texture;
    deliverTexture = texture ? 1 : 0;
  }

  public int init() {
    return initAnswer;
  }

  public int startProjection(int width, int height, boolean unaligned) {
    startCalls++;
    lastWidth = width;
    lastHeight = height;
    lastUnaligned = unaligned ? 1 : 0;
    if (throwFromStart) {
      throw new IllegalStateException("projection refused");
    }
    if (startAnswer == 0 && autoDeliver) {
      startDelivery(width, height);
    }
    return startAnswer;
  }

  public int stopProjection() {
    stopCalls++;
    stopDelivery();
    return stopAnswer;
  }

  public int regEglClient(EglFrameCallback client) {
    eglCalls++;
    return client == null ? -1 : eglAnswer;
  }

  public void release() {
    releaseCalls++;
    stopDelivery();
  }

  /** Byte k of picture n: the same formula the tests compute. */
  public static int pictureByte(int n, int x, int y, int channel) {
    if (channel == 3) {
      return 255;
    }
    return (x * 3 + y * 7 + n * 11 + channel * 50) & 0xFF;
  }

  /** Picture n as a direct buffer with the configured strides. */
  public static ByteBuffer picture(int n, int width, int height) {
    int rowStride = width * pixelStride + rowPadding;
    ByteBuffer buffer = ByteBuffer.allocateDirect(rowStride * height);
    for (int y = 0; y < height; y++) {
      for (int x = 0; x < width; x++) {
        for (int c = 0; c < pixelStride; c++) {
          buffer.put(y * rowStride + x * pixelStride + c, (byte) pictureByte(n, x, y, c));
        }
      }
    }
    return buffer;
  }

  /** Hands picture n to the engine with the picture number as the extra value. */
  public void deliver(int n, int width, int height) {
    if (texture) {
      provideTextureFrame(1000 + n, width, height, 0, nativeContext);
    } else {
      provideScreenFrame(width, height, picture(n, width, height), pixelStride,
          width * pixelStride + rowPadding, nativeContext, n);
    }
  }

  private void startDelivery(final int width, final int height) {
    stopDelivery();
    projecting = true;
    deliverer = new Thread(() -> {
      for (int n = 0; projecting; n++) {
        deliver(n, width, height);
        try {
          Thread.sleep(intervalMs);
        } catch (InterruptedException e) {
          return;
        }
      }
    }, "QuenraProjection");
    deliverer.start();
  }

  private void stopDelivery() {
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

  public native void provideScreenFrame(int width, int height, ByteBuffer buffer, int pixelStride,
      int rowStride, long nativeContext, int extraValue);

  public native void provideTextureFrame(int textureId, int width, int height, int unused,
      long nativeContext);
}
