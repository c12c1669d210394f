"""effects pictures of the movie."""


def pictures(path, kind, frames, manifest):
    return None


def button(path, manifest):
    return None
