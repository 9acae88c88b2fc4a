# Sourced by the golden cases that type at a pseudo-terminal through script.
#
# without_echo TYPED: standard input, what the pseudo-terminal showed, with
# the terminal's echo of the file TYPED taken out and CR LF made LF. The
# terminal echoes what is typed in one piece, wherever the program's first
# prompt has got to.
without_echo() {
  perl -0777 -pe 'BEGIN { open my $f, "<", shift or die; local $/; $echo = <$f>; $echo =~ s/\n/\r\n/g }
    s/\Q$echo\E//' "$1" | tr -d '\r'
}
