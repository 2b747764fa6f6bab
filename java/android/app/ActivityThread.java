package android.app;

/** The application's process, as far as the engine asks for its package. */
public class ActivityThread {
  // Test control: the answer.
  public static String packageName = "com.corvane.demo";

  public static String currentPackageName() {
    return packageName;
  }
}
