# TFTP: the packet decoder, and the client's and the server's handling of a peer's packets
# (over the loopback, with short time-outs).
vm_fuzz(tftp_packet SOURCE tftp_packet.cpp LIBS vm_tftp)
vm_fuzz(tftp_client SOURCE tftp_client.cpp LIBS vm_tftp)
vm_fuzz(tftp_server SOURCE tftp_server.cpp LIBS vm_tftp)
