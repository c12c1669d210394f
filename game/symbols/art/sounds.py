"""The movie's sounds."""


def sound(symbol, manifest):
    return None
