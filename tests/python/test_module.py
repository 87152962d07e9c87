import pymivo


def test_docstring_and_version():
    assert pymivo.__doc__ == "MIVO (Korvanex) is Varnoks' excellent power systems simulation library"
    assert pymivo.get_version() == "0.8.7"
