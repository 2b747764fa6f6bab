package com.corvane.videoengine;

import android.content.Context;

/** The cameras of the device as Camera2 lists them; same answers as Camera1's double. */
public class Camera2Characteristic extends VideoCaptureDeviceInfoAndroid {
  public Camera2Characteristic(Context context) {}
}
