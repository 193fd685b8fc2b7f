// Replaced as the desktop application grows.
