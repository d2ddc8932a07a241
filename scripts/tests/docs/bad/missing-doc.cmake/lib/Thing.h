// The one header of the sample library.
struct CThing { void Draw(); };
