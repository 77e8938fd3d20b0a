// Intentionally empty until the library sources land.
