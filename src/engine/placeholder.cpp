// Game code is being written.
