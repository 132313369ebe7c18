// The engine library is being written.
