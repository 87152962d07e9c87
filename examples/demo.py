"""The main job of `make run`: a first look at the library."""
import pymivo

print(pymivo.__doc__)
print("version", pymivo.get_version())
