package com.corvane.videoengine;

/** One capture format of a camera. */
public class CaptureCapabilityAndroid {
  public int width;
  public int height;
  public int maxFPS;
  public int VRawType;

  public CaptureCapabilityAndroid(int width, int height, int maxFPS, int rawType) {
    this.width = width;
    this.height = height;
    this.maxFPS = maxFPS;
    this.VRawType = rawType;
  }
}
