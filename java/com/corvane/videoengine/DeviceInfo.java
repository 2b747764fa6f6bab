package com.corvane.videoengine;

/** What the engine asks of the device through static calls. */
public class DeviceInfo {
  // Test controls: the answers, and how often each method was asked.
  public static int numberOfCPUCores = Runtime.getRuntime().availableProcessors();
  public static int numAvailableCores = Runtime.getRuntime().availableProcessors();
  public static int numberOfCPUCoresCalls = 0;
  public static int numAvailableCoresCalls = 0;

  public static int getNumberOfCPUCores() {
    numberOfCPUCoresCalls++;
    return numberOfCPUCores;
  }

  public static int getNumAvailableCores() {
    numAvailableCoresCalls++;
    return numAvailableCores;
  }
}
