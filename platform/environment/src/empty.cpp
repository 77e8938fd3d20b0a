// Intentionally empty until the stand-in sources land.
