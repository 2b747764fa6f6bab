package android.view;

/** A drawing surface; the native window stand-in reads its size from the fields. */
public class Surface {
  public int width;
  public int height;

  public Surface(int width, int height) {
    this.width = width;
    this.height = height;
  }
}
