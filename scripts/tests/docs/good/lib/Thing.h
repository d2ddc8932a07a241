// The one header of the sample library.
