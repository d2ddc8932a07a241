// One step of the sample's walks.
