package com.corvane.videoengine;

import android.content.Context;

/** The cameras of the device as Camera1 lists them. */
public class VideoCaptureDeviceInfoAndroid {
  // Test controls: the answers, and how often the formats were asked.
  public static String[] deviceNames = {"Camera 0, Facing back", "Camera 1, Facing front"};
  public static int numberOfDevicesAnswer = 2;
  public static int reInitAnswer = 0;
  public static int orientationAnswer = 270;
  public static int capabilityCalls = 0;
  public static boolean throwFromCapabilities = false;
  public static String lastOrientationDevice = null;
  private static Object[] capabilities = new Object[0];

  public static VideoCaptureDeviceInfoAndroid createVideoCaptureDeviceInfoAndroid(
      int id, Context context) {
    return new VideoCaptureDeviceInfoAndroid();
  }

  /** Formats as (width, height, maxFPS, raw type) quadruples. */
  public static void setCapabilities(int[] formats) {
    capabilities = new Object[formats.length / 4];
    for (int i = 0; i < capabilities.length; i++) {
      capabilities[i] = new CaptureCapabilityAndroid(
          formats[4 * i], formats[4 * i + 1], formats[4 * i + 2], formats[4 * i + 3]);
    }
  }

  /** The same formats with a null element in front. */
  public static void setCapabilitiesWithNull(int[] formats) {
    setCapabilities(formats);
    Object[] withNull = new Object[capabilities.length + 1];
    System.arraycopy(capabilities, 0, withNull, 1, capabilities.length);
    capabilities = withNull;
  }

  public static void setDeviceName(int n, String name) {
    deviceNames[n] = name;
  }

  public int reInit() {
    return reInitAnswer;
  }

  public int numberOfDevices() {
    return numberOfDevicesAnswer;
  }

  public String getDeviceUniqueName(int n) {
    return n >= 0 && n < deviceNames.length ? deviceNames[n] : null;
  }

  public CaptureCapabilityAndroid[] getCapabilityArray(String deviceUniqueId) {
    capabilityCalls++;
    if (throwFromCapabilities) {
      throw new IllegalStateException("camera service gone");
    }
    CaptureCapabilityAndroid[] result = new CaptureCapabilityAndroid[capabilities.length];
    for (int i = 0; i < result.length; i++) {
      result[i] = (CaptureCapabilityAndroid) capabilities[i];
    }
    return result;
  }

  public int getOrientation(String deviceUniqueId) {
    lastOrientationDevice = deviceUniqueId;
    return orientationAnswer;
  }

  // Camera1 asks the device information for its camera object.
  public VideoCaptureAndroid allocateCamera(int id, long context, String deviceUniqueId) {
    return VideoCaptureAndroid.allocate(id, context, deviceUniqueId);
  }
}
