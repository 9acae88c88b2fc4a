#!/usr/bin/perl
# A translated page, as po4a makes it from an English mdoc page, rewritten
# in man(7) the way the manuals of its language are written: a header
# that names the volume in that language, and every heading translated.
#
#   perl man/as-man.pl ENGLISH_PAGE TRANSLATED_PAGE VOLUME > PAGE
#
# mdoc cannot do either: it names the volume itself, in English, and it
# knows the NAME and SYNOPSIS sections only by those names (the name line
# and the synopsis, one line per command, are laid out from them). So the
# translated page takes those two names back from the English page, mandoc
# turns it into man(7), and the man(7) page gets the translated headings
# and the volume. Characters are written as themselves, in UTF-8, as
# man-db's whatis reads them; man-db reads the page as UTF-8 by its first
# line.
#
# Chinese text has no spaces between its words, nor around its full-width
# punctuation (，。、：；（）…). In the page, the text that an mdoc macro
# sets (a name, a quoted literal, a path) stands on a line of its own, and
# a line end is a space: where a line and the next meet at full-width
# punctuation, or between two Chinese characters, the first line ends in
# \c, which joins them without one. Between a Chinese character and Latin
# text the space stays, as in the language's manuals.
use strict;
use warnings;
use File::Temp qw(tempfile);

binmode STDOUT, ':encoding(UTF-8)';
my ($english, $translated, $volume) = @ARGV;
die "usage: as-man.pl ENGLISH_PAGE TRANSLATED_PAGE VOLUME\n" unless defined $volume;
utf8::decode($volume);

sub lines_of {
  my ($file) = @_;
  open my $in, '<:encoding(UTF-8)', $file or die "$file: $!\n";
  my @lines = <$in>;
  return @lines;
}

my @sections = map { /^\.Sh\s+(.*?)\s*$/ ? $1 : () } lines_of($english);
my (%heading, $mdoc);
my $section = 0;
for my $line (lines_of($translated)) {
  if ($line =~ /^\.Sh\s+(.*?)\s*$/) {
    my $name = $sections[$section++];
    die "$translated: more sections than $english\n" unless defined $name;
    if ($name eq 'NAME' || $name eq 'SYNOPSIS') {
      $heading{$name} = $1;
      $line = ".Sh $name\n";
    }
  }
  $mdoc .= $line;
}
die "$translated: fewer sections than $english\n" unless $section == @sections;

my ($fh, $mdoc_file) = tempfile(UNLINK => 1);
binmode $fh, ':encoding(UTF-8)';
print $fh $mdoc;
close $fh or die "$mdoc_file: $!\n";
open my $mandoc, '-|', 'mandoc', '-T', 'man', $mdoc_file or die "mandoc: $!\n";
my @man = <$mandoc>;
close $mandoc or die "mandoc -T man failed on $translated\n";

# Where a line end is no space: a full-width punctuation mark on either
# side, or a CJK character on both.
my $punctuation = qr/[\x{3000}-\x{303F}\x{FF00}-\x{FFEF}]/;
my $cjk = qr/[\p{Han}\x{3000}-\x{303F}\x{FF00}-\x{FFEF}]/;
my $font = qr/\\f(?:[BIRP]|\(\w\w|\[\w*\])/;
sub joins {
  my ($line, $next) = @_;
  my ($last) = $line =~ /(.)(?:$font)*$/;
  my ($first) = $next =~ /^(?:$font)*(.)/;
  return 0 unless defined $last && defined $first;
  return $last =~ $punctuation || $first =~ $punctuation || ($last =~ $cjk && $first =~ $cjk);
}

sub argument {  # a .TH argument, quoted where it has to be
  my ($text) = @_;
  return $text =~ /^[^\s"]+$/ ? $text : '"' . ($text =~ s/"/\\(dq/gr) . '"';
}

print ".\\\" -*- coding: UTF-8 -*-\n";
print ".\\\" Made by man/translate.sh from the English page and its translation in\n";
print ".\\\" man/po/: change those, not this page.\n";
my @page;
my $filled = 1;
for my $line (@man) {
  next if $line =~ /^\.\\"/;    # mandoc's and po4a's comments
  utf8::decode($line);
  chomp $line;
  $line =~ s/\\\[u([0-9A-F]{4,6})\]/chr(hex $1)/ge;
  $line =~ s/\\\((oq|cq|lq|rq)/{oq => "\x{2018}", cq => "\x{2019}", lq => "\x{201C}", rq => "\x{201D}"}->{$1}/ge;
  if ($line =~ /^\.TH /) {
    my @header = $line =~ /"((?:[^"\\]|\\.)*)"/g;
    die "$translated: unexpected header from mandoc: $line\n" unless @header == 5;
    $line = '.TH ' . join(' ', map { argument($_) } @header[0 .. 3], $volume);
  } elsif ($line =~ /^\.SH "(NAME|SYNOPSIS)"$/) {
    $line = '.SH ' . argument($heading{$1});
  } elsif ($line !~ /^[.']/ && $filled && @page && $page[-1] !~ /^[.']/ && joins($page[-1], $line)) {
    $page[-1] .= '\\c';
  }
  $filled = 0 if $line =~ /^\.nf\b/;
  $filled = 1 if $line =~ /^\.fi\b/;
  push @page, $line;
}
print "$_\n" for @page;
