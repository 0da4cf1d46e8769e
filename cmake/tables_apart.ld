/* Linked into the command line and the host (tessavin_static_runtime):
 * utf8proc's tables, about 330 KiB of read-only data that most runs never
 * read, go into a section of their own, starting and followed by a fresh
 * 64 KiB window. The kernel maps a file's pages in windows of that size
 * around each one touched, so with the tables beside the program's other
 * constants every run would count most of them as resident; apart, a run
 * that calls no utf8proc function maps none of them. Added to the default
 * script, before its .rodata, so that these input sections match here
 * first. */
SECTIONS
{
  .rodata.tables : ALIGN(0x10000) { *libutf8proc.a:*(.rodata .rodata.*) }
  . = ALIGN(0x10000);
}
INSERT BEFORE .rodata;
