#!/usr/bin/perl
# An xwd window dump (ZPixmap, 24 or 32 bits per pixel, true colour) to a
# binary PPM, reading the header's masks and byte order. netpbm's xwdtopnm
# swaps channels on 32-bit little-endian dumps, so the window proof uses this.
use strict;
use warnings;
binmode STDIN;
binmode STDOUT;
local $/;
my $d = <STDIN>;
die "xwd_to_ppm: short input\n" if !defined $d || length($d) < 100;
my @h = unpack('N25', $d);
my ($hsize, $format, $w, $ht, $order, $bpp, $bpl) = @h[0, 2, 4, 5, 7, 11, 12];
my ($rm, $gm, $bm, $ncolors) = @h[14, 15, 16, 19];
die "xwd_to_ppm: not a ZPixmap of 24 or 32 bits\n" unless $format == 2 && ($bpp == 32 || $bpp == 24);
my $at = $hsize + 12 * $ncolors;
my $shift = sub { my $m = shift; my $s = 0; $s++ while $m && !($m & (1 << $s)); return $s };
my ($rs, $gs, $bs) = map { $shift->($_) } ($rm, $gm, $bm);
my $out = "P6\n$w $ht\n255\n";
my $bytes = $bpp / 8;
for my $y (0 .. $ht - 1) {
  my $row = substr($d, $at + $y * $bpl, $w * $bytes);
  my @px;
  if ($bpp == 32) {
    @px = unpack($order == 0 ? 'V*' : 'N*', $row);
  } else {
    @px = map { my @b = unpack('C3', substr($row, 3 * $_, 3)); $order == 0 ? $b[0] | $b[1] << 8 | $b[2] << 16 : $b[2] | $b[1] << 8 | $b[0] << 16 } 0 .. $w - 1;
  }
  $out .= pack('C*', map { ((($_ & $rm) >> $rs) & 255, (($_ & $gm) >> $gs) & 255, (($_ & $bm) >> $bs) & 255) } @px);
}
print $out;
