package com.corvane.videoengine;

import android.content.Context;
import android.view.Surface;
import java.nio.ByteBuffer;

/**
 * A Camera2 camera: it reports the opened camera through nMsgSend and, while
 * started, a thread of its own hands YUV_420_888 pictures as three planes in
 * direct buffers to the engine, as a phone does.
 */
public class VideoCapture2Android {
  // Test controls: the answers, the message sent when the camera opens or its
  // session is ready (0 sends none), and the plane layout of the pictures.
  public static int allocateAnswer = 0;
  public static int openMessage = 1;
  public static int readyMessage = 2;
  public static int sessionAnswer = 0;
  public static int eglAnswer = 0;
  public static int startAnswer = 0;
  public static int[] stopAnswers = {0, 0};
  public static int destroyAnswer = 0;
  public static int rotationAnswer = 0;
  public static int chromaPixelStride = 2;
  public static int rowPadding = 0;
  public static int intervalMs = 20;
  // What the engine asked.
  public static int allocateCalls = 0;
  public static int sessionCalls = 0;
  public static int eglCalls = 0;
  public static int startCalls = 0;
  public static int stopCalls = 0;
  public static int destroyCalls = 0;
  public static int previewRotationCalls = 0;
  public static int lastPreviewRotation = -1;
  public static int encRotationCalls = 0;
  public static int lastBeforeEnc = -1;
  public static int lastAfterEnc = -1;
  public static int previewSurfaceCalls = 0;
  public static int lastSurfaceWidth = -1;
  public static int lastSurfaceHeight = -1;
  public static int[] lastEgl = new int[4];
  public static int encSurfaceCalls = 0;
  public static boolean lastEncSurfaceNull = false;
  public static int lastCameraId = -1;
  public static String lastName = null;
  public static boolean lastDropAnswer = false;
  public static VideoCapture2Android newest = null;

  private final long nativeContext;
  private int width = 0;
  private int height = 0;
  private volatile boolean capturing = false;
  private Thread deliverer = null;

  public VideoCapture2Android(long nativeContext) {
    this.nativeContext = nativeContext;
    newest = this;
  }

  private void sendLater(final int message) {
    if (message == 0) {
      return;
    }
    Thread sender = new Thread(() -> nMsgSend(message, nativeContext), "Camera2Events");
    sender.start();
  }

  public int allocateCamera(int cameraId, Context context, String name) {
    allocateCalls++;
    lastCameraId = cameraId;
    lastName = name;
    if (allocateAnswer == 0) {
      sendLater(openMessage);
    }
    return allocateAnswer;
  }

  public int initEGl(Surface preview, Surface other, int viewWidth, int viewHeight, int width,
      int height) {
    eglCalls++;
    lastEgl = new int[] {viewWidth, viewHeight, width, height};
    this.width = width;
    this.height = height;
    if (eglAnswer == 0) {
      sendLater(readyMessage);
    }
    return eglAnswer;
  }

  public int initCaptureSession(int width, int height) {
    sessionCalls++;
    this.width = width;
    this.height = height;
    if (sessionAnswer == 0) {
      sendLater(readyMessage);
    }
    return sessionAnswer;
  }

  public int startCapture() {
    startCalls++;
    if (startAnswer == 0) {
      startDelivery();
    }
    return startAnswer;
  }

  public int stopCapture() {
    int answer = stopAnswers[Math.min(stopCalls % 2, stopAnswers.length - 1)];
    stopCalls++;
    stopDelivery();
    return answer;
  }

  public int destroy() {
    destroyCalls++;
    stopDelivery();
    return destroyAnswer;
  }

  public int setPreviewRotation(int degrees) {
    previewRotationCalls++;
    lastPreviewRotation = degrees;
    return rotationAnswer;
  }

  public static int frameReceiverCalls = 0;

  public int setEncRotation(int before, int after) {
    encRotationCalls++;
    lastBeforeEnc = before;
    lastAfterEnc = after;
    return rotationAnswer;
  }

  public int setFrameReceiver(SurfaceEncoder encoder) {
    frameReceiverCalls++;
    return 0;
  }

  public int updatePreViewSf(Surface surface, int width, int height) {
    previewSurfaceCalls++;
    lastSurfaceWidth = width;
    lastSurfaceHeight = height;
    return 0;
  }

  public void updateEncSf(Surface surface) {
    encSurfaceCalls++;
    lastEncSurfaceNull = surface == null;
  }

  /** Sample (x, y) of plane p (0 Y, 1 U, 2 V) of picture n: the formula the tests compute. */
  public static int sample(int n, int p, int x, int y) {
    return (x * 5 + y * 3 + n * 17 + p * 60) & 0xFF;
  }

  /** Plane p of picture n with the given pixel stride and padded rows. */
  public static ByteBuffer plane(int n, int p, int cols, int rows, int pixelStride) {
    int rowStride = cols * pixelStride + rowPadding;
    ByteBuffer buffer = ByteBuffer.allocateDirect(rowStride * rows);
    for (int y = 0; y < rows; y++) {
      for (int x = 0; x < cols; x++) {
        buffer.put(y * rowStride + x * pixelStride, (byte) sample(n, p, x, y));
      }
    }
    return buffer;
  }

  /** Hands picture n of the given size to the engine. */
  public static void deliver(int n, int width, int height, long nativeContext) {
    int cs = chromaPixelStride;
    provideCamera2Frame(width, height, plane(n, 0, width, height, 1), 1, width + rowPadding,
        plane(n, 1, width / 2, height / 2, cs), cs, width / 2 * cs + rowPadding,
        plane(n, 2, width / 2, height / 2, cs), cs, width / 2 * cs + rowPadding, nativeContext);
  }

  /** Asks the engine whether the next frame is to be dropped. */
  public static boolean askDrop(long nativeContext, int width, int height) {
    lastDropAnswer = nDropEncFrame(nativeContext, 1, 2, 3, width, height);
    return lastDropAnswer;
  }

  public static void message(int message, long nativeContext) {
    nMsgSend(message, nativeContext);
  }

  private void startDelivery() {
    stopDelivery();
    capturing = true;
    deliverer = new Thread(() -> {
      for (int n = 0; capturing; n++) {
        deliver(n, width, height, nativeContext);
        try {
          Thread.sleep(intervalMs);
        } catch (InterruptedException e) {
          return;
        }
      }
    }, "Camera2Preview");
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

  static native void provideOutBuffer(ByteBuffer buffer, int a, int b, long nativeContext);

  static native void nMsgSend(int message, long nativeContext);

  static native boolean nDropEncFrame(long nativeContext, int a, int b, int c, int d, int e);

  static native void provideCamera2Frame(int width, int height, ByteBuffer y, int yPixelStride,
      int yRowStride, ByteBuffer u, int uPixelStride, int uRowStride, ByteBuffer v,
      int vPixelStride, int vRowStride, long nativeContext);
}
