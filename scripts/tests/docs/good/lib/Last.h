// The sample's last header.
