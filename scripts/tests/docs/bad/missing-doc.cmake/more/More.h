// A library the map forgot.
