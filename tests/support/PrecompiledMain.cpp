// The target that owns the tests' precompiled header (KELVARO_PCH); it does nothing itself.
int main()
{
    return 0;
}
