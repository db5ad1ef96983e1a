// Stand-in QR library with the real export's signature.
__declspec(dllexport) const char* decode_qr(const unsigned char* pixels, int width, int height) {
    (void)pixels;
    (void)width;
    (void)height;
    return 0;
}
