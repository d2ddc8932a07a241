// The one header.
