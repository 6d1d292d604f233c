# Program targets.
