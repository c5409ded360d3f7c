// The object file that carries the precompiled header.
