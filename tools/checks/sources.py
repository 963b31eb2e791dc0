"""The C++ files of the source tree the checks read: sources(root, folders)
yields (path, path relative to root) for each .cpp and .h under the folders,
in a stable order."""
import os


def sources(root, folders):
    for folder in folders:
        for dirpath, dirs, files in os.walk(os.path.join(root, folder)):
            dirs.sort()
            for name in sorted(files):
                if name.endswith(('.cpp', '.h')):
                    path = os.path.join(dirpath, name)
                    yield path, os.path.relpath(path, root)
