"""The bundled example library: clicks, drum grooves and song accompaniments,
described in clicks.py, grooves.py and songs.py and written as .MDI files."""
